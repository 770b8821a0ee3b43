// A crash-report ingestion endpoint on 127.0.0.1 for the end-to-end tests.
// It records every envelope it receives; with `answer: false` it reads the
// request and never answers, like a service that hangs.
import http from 'node:http';

export const testPublicKey = '0123456789abcdef0123456789abcdef';
export const testProjectId = '4500000000000001';

// Splits an envelope body into its header and items. An item with a `length`
// takes exactly that many bytes; one without runs to the end of its line.
export function parseEnvelope(body) {
  const lineEnd = (from) => {
    const at = body.indexOf(0x0a, from);
    return at === -1 ? body.length : at;
  };
  let offset = lineEnd(0);
  const header = JSON.parse(body.subarray(0, offset).toString('utf8'));
  const items = [];
  offset += 1;
  while (offset < body.length) {
    const headerEnd = lineEnd(offset);
    const text = body.subarray(offset, headerEnd).toString('utf8');
    offset = headerEnd + 1;
    if (text.trim() === '') continue;
    const itemHeader = JSON.parse(text);
    const payloadEnd = typeof itemHeader.length === 'number' ? offset + itemHeader.length : lineEnd(offset);
    const payload = body.subarray(offset, payloadEnd);
    offset = payloadEnd + 1;
    let json;
    try {
      json = JSON.parse(payload.toString('utf8'));
    } catch {
      json = undefined;
    }
    items.push({ header: itemHeader, payload, json });
  }
  return { header, items };
}

/**
 * Starts the endpoint.
 * @param {{answer?: boolean, port?: number, publicKey?: string, projectId?: string}} options
 *   port 0 (the default) takes a free port; a fixed port suits a DSN compiled into a test build.
 * @returns {Promise<{port: number, dsn: string, envelopes: Array<object>, events: () => Array<object>,
 *   waitForEnvelopes: (count: number, timeoutMs?: number) => Promise<Array<object>>, close: () => Promise<void>}>}
 *   Each envelope is {method, path, headers, header, items, receivedAt}; receivedAt is Date.now().
 */
export async function startCrashEndpoint({
  answer = true,
  port = 0,
  publicKey = testPublicKey,
  projectId = testProjectId,
} = {}) {
  const envelopes = [];
  const waiters = new Set();
  const held = new Set();

  const server = http.createServer((request, response) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      const body = Buffer.concat(chunks);
      let parsed = { header: undefined, items: [] };
      try {
        parsed = parseEnvelope(body);
      } catch {
        // kept with no items: a test that expects an event then fails visibly
      }
      envelopes.push({
        method: request.method,
        path: request.url,
        headers: request.headers,
        ...parsed,
        receivedAt: Date.now(),
      });
      for (const wake of waiters) wake();
      if (answer) {
        response.writeHead(200, { 'Content-Type': 'application/json' });
        response.end('{}');
      } else {
        held.add(response);
      }
    });
  });

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const actualPort = server.address().port;

  return {
    port: actualPort,
    dsn: `http://${publicKey}@127.0.0.1:${actualPort}/${projectId}`,
    envelopes,
    events: () =>
      envelopes.flatMap((envelope) =>
        envelope.items.filter((item) => item.header.type === 'event' && item.json).map((item) => item.json),
      ),
    waitForEnvelopes(count, timeoutMs = 10_000) {
      if (envelopes.length >= count) return Promise.resolve(envelopes.slice());
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          waiters.delete(check);
          reject(new Error(`crash endpoint: ${envelopes.length} of ${count} envelopes after ${timeoutMs} ms`));
        }, timeoutMs);
        const check = () => {
          if (envelopes.length < count) return;
          clearTimeout(timer);
          waiters.delete(check);
          resolve(envelopes.slice());
        };
        waiters.add(check);
      });
    },
    close() {
      for (const response of held) response.destroy();
      held.clear();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
