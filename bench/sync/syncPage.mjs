// A page of its own origin that runs the sync benchmarks' script in Chromium.
import http from 'node:http';

export async function servePage(script) {
  const page = `<!doctype html><meta charset="utf-8"><title>sync bench</title><script>${script}</script>`;
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(page);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}
