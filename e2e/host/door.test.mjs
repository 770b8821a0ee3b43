// The real host under Xvfb: the page renders from the embedded assets, calls
// cross the IPC door with JSON and raw bytes, refused calls get the texts the
// interface expects, a call without this run's key runs nothing, navigations
// away from the app are refused, and closing the window ends the process with
// status 0.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, statSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { repoRoot, startHost, until } from './harness.mjs';

let host;

before(async () => {
  host = await startHost();
  await host.waitForPage();
});

after(async () => {
  await host?.stop();
});

// fetch() from the page, answered as { status, type, text }.
function pageFetch(url, init = {}) {
  return host.executeAsync(
    `const [url, init, done] = arguments;
     fetch(url, init).then(async (r) => done({ status: r.status, type: r.headers.get('Content-Type'), text: await r.text() }),
                           (e) => done({ error: String(e) }));`,
    [url, init],
  );
}

test('the page renders from the embedded assets', async () => {
  // React mounts the interface in a task of its own, after the page has loaded.
  await until('the interface to mount', () => host.execute("return document.getElementById('root')?.childElementCount > 0;")).catch(() => {});
  const page = await host.execute(`return {
    url: location.href,
    rendered: document.getElementById('root')?.childElementCount ?? 0,
    module: document.querySelector('script[type="module"]')?.src ?? '',
    secure: window.isSecureContext,
  };`);
  assert.equal(page.url, 'tervalon://localhost/index.html');
  assert.ok(page.rendered > 0, 'the interface mounted into #root');
  assert.ok(page.secure, 'the app origin is a secure context');

  const script = await pageFetch(page.module);
  assert.equal(script.status, 200);
  assert.equal(script.type, 'text/javascript');
  const route = await pageFetch('/library/123');
  assert.equal(route.status, 200);
  assert.equal(route.type, 'text/html');
  assert.match(route.text, /<div id="root">/);

  const shot = await host.screenshot('host-page.png');
  assert.ok(statSync(shot).size > 5000);
});

test('JSON arguments and answers round-trip', async () => {
  assert.deepEqual(await host.invoke('plugin:path|basename', { path: '/books/Über alles.pdf' }), {
    ok: true,
    value: 'Über alles.pdf',
  });
});

test('raw bytes round-trip through a file write and read', async () => {
  const dir = path.join(host.appData, 'e2e');
  const file = path.join(dir, 'bytes 字.bin');
  const bytes = Array.from({ length: 256 }, (_, i) => (i * 7) % 256);
  assert.equal((await host.invoke('plugin:fs|mkdir', { path: dir, options: { recursive: true } })).ok, true);
  const written = await host.invoke('plugin:fs|write_file', { bytes }, { headers: { 'Tervalon-Path': file } });
  assert.deepEqual(written, { ok: true, value: null });
  const read = await host.invoke('plugin:fs|read_file', { path: file });
  assert.deepEqual(read, { ok: true, value: { bytes } });
});

test('commands nobody grants or knows are refused with their texts', async () => {
  const cases = [
    ['no_such_command', 'Command no_such_command not found'],
    ['Local_storage', 'Command Local_storage not found'],
    ['plugin:fs|rename', 'Command plugin:fs|rename not allowed by ACL'],
    ['plugin:app|exit', 'Command plugin:app|exit not allowed by ACL'],
  ];
  for (const [cmd, error] of cases) {
    assert.deepEqual(await host.invoke(cmd, {}), { ok: false, error }, cmd);
  }
});

test('a call without the run key runs nothing', async () => {
  const target = path.join(host.appData, 'keyless.bin');
  for (const key of [undefined, 'wrong-key']) {
    const headers = { 'Content-Type': 'application/octet-stream', 'Tervalon-Path': encodeURIComponent(target) };
    if (key) headers['Tervalon-Invoke-Key'] = key;
    const answer = await pageFetch('ipc://localhost/' + encodeURIComponent('plugin:fs|write_file'), {
      method: 'POST',
      headers,
      body: 'written anyway',
    });
    assert.equal(answer.status, 403, JSON.stringify(answer));
  }
  const other = await pageFetch('ipc://localhost/local_storage', { method: 'GET' });
  assert.equal(other.status, 405);
  assert.equal(existsSync(target), false);
});

test('WebAssembly compiles while streaming and a module worker starts', async (t) => {
  const dist = path.join(repoRoot, 'ui/dist');
  const wasm = existsSync(path.join(dist, 'pdfjs/wasm'))
    ? readdirSync(path.join(dist, 'pdfjs/wasm')).find((name) => name.endsWith('.wasm'))
    : undefined;
  if (!wasm) return t.skip('the interface build carries no WebAssembly module');
  const compiled = await host.executeAsync(
    `const [url, done] = arguments;
     fetch(url).then((r) => { const type = r.headers.get('Content-Type');
       return WebAssembly.compileStreaming(r).then(() => done({ type, ok: true })); })
       .catch((e) => done({ error: String(e) }));`,
    [`/pdfjs/wasm/${wasm}`],
  );
  assert.deepEqual(compiled, { type: 'application/wasm', ok: true });

  const worker = readdirSync(path.join(dist, 'assets')).find((name) => /^pdf\.worker.*\.mjs$/.test(name));
  if (!worker) return t.skip('the interface build carries no module worker');
  // The module is large: on a busy machine it takes longer to start than a script may run.
  await host.execute(
    `const worker = new Worker(arguments[0], { type: 'module' });
     window.__tervalonWorkerStart = null;
     worker.onmessage = (event) => { worker.terminate(); window.__tervalonWorkerStart = event.data?.action ?? 'message'; };
     worker.onerror = (event) => { window.__tervalonWorkerStart = 'error: ' + event.message; };`,
    [`/assets/${worker}`],
  );
  const started = await until('the worker to answer', () => host.execute('return window.__tervalonWorkerStart;'));
  assert.equal(started, 'ready');
});

test('the window does not leave the app', async () => {
  // A page that would load if the navigation were let through.
  const visits = [];
  const server = http.createServer((request, response) => {
    visits.push(request.url);
    response.end('<!doctype html><title>outside</title>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const away = `http://127.0.0.1:${server.address().port}`;
  try {
    await host.execute(`window.open(arguments[0] + '/popup', '_blank'); location.assign(arguments[0] + '/away');`, [away]);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const state = await host.execute('return { url: location.href, bridge: typeof window.__TERVALON_IPC__ };');
    assert.deepEqual(state, { url: 'tervalon://localhost/index.html', bridge: 'object' });
    assert.deepEqual(visits, []);
  } finally {
    server.close();
  }
});

test('the window opens at 1280 by 800 and cannot be made smaller than 780 by 560', async () => {
  const rect = `${host.sessionRoute}/window/rect`;
  const first = await host.request('GET', rect);
  assert.deepEqual([first.width, first.height], [1280, 800]);
  await host.request('POST', rect, { width: 500, height: 400 });
  const small = await host.request('GET', rect);
  assert.deepEqual([small.width, small.height], [780, 560]);
  await host.request('POST', rect, { width: 1600, height: 1000 });
  const large = await host.request('GET', rect);
  assert.deepEqual([large.width, large.height], [1600, 1000]);
});

test('closing the window ends the process with status 0', async () => {
  assert.equal(await host.closeWindow(), 0);
});

test('the web view keeps its storage in EBWebView between runs', async () => {
  const home = await mkdtemp(path.join(os.tmpdir(), 'tervalon-host-kept-'));
  try {
    const first = await startHost({ home });
    await first.waitForPage();
    await first.execute("localStorage.setItem('tervalon.e2e-kept', 'still here');");
    assert.equal(await first.closeWindow(), 0);
    await first.stop();
    assert.ok(existsSync(path.join(first.appData, 'EBWebView')));

    const second = await startHost({ home });
    try {
      await second.waitForPage();
      assert.equal(await second.execute("return localStorage.getItem('tervalon.e2e-kept');"), 'still here');
    } finally {
      await second.stop();
    }
  } finally {
    await rm(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
});
