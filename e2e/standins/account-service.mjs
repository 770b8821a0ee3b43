// A loopback stand-in of the account service for tests and development: the
// calls the interface makes under /api/v1/, kept in memory, with CORS for the
// app's origins, the server-time header, and test-only routes under /__test/
// to arrange accounts, read the mailbox, skew the clock and inject faults.
//
// Development: node e2e/standins/account-service.mjs [--port 8787] [--origin http://127.0.0.1:4173]
// then build the interface with VITE_TERVALON_SERVICE_ORIGIN set to the printed origin.
import http from 'node:http';
import { pathToFileURL } from 'node:url';
import { sleep, takeFault } from './account-service/faults.mjs';
import {
  answerPreflight,
  bearerToken,
  corsHeaders,
  HttpError,
  jsonBody,
  readBody,
  serverTimeHeader,
} from './account-service/http.mjs';
import { findRoute } from './account-service/router.mjs';
import { bookFileRoutes, libraryControlRoutes } from './account-service/routes/book-files.mjs';
import { controlRoutes } from './account-service/routes/control.mjs';
import { emailAccountRoutes } from './account-service/routes/email-accounts.mjs';
import { providerLinkRoutes } from './account-service/routes/provider-links.mjs';
import { providerSignInRoutes } from './account-service/routes/provider-sign-in.mjs';
import { sessionRoutes } from './account-service/routes/sessions.mjs';
import { syncRoutes } from './account-service/routes/sync.mjs';
import { createState } from './account-service/state.mjs';

export const appOrigin = 'tervalon://localhost';
export const devServerOrigins = ['http://127.0.0.1:5173', 'http://localhost:5173'];

// One list per route family; the sync and book-file families join here.
const serviceRoutes = [...emailAccountRoutes, ...sessionRoutes, ...syncRoutes, ...bookFileRoutes, ...providerLinkRoutes, ...providerSignInRoutes];

function requestLogEntry(request, path, raw) {
  let body = raw.length === 0 ? null : { bytes: raw.length };
  if (/^application\/json\b/i.test(request.headers['content-type'] ?? '')) {
    try {
      body = JSON.parse(raw.toString('utf8'));
    } catch {
      // Kept as its length: the route answers the malformed body itself.
    }
  }
  return {
    method: request.method,
    path,
    origin: request.headers.origin ?? null,
    authorization: request.headers.authorization ?? null,
    contentType: request.headers['content-type'] ?? null,
    // What a book file's or chunk's request says the whole file hashes to.
    contentSha256: request.headers['x-content-sha256'] ?? null,
    body,
  };
}

async function answer(routes, context) {
  const { route, params, methodRefused } = findRoute(routes, context.request.method, context.path);
  if (!route && methodRefused) return { status: 405, body: { error: 'Method not allowed' } };
  if (!route) return { status: 404, body: { error: 'Not found' } };
  try {
    return await route.handle({ ...context, params });
  } catch (error) {
    if (error instanceof HttpError) return { status: error.status, body: error.body };
    throw error;
  }
}

async function write(response, headers, reply, fault) {
  const text = reply.body === undefined ? '' : JSON.stringify(reply.body);
  const bytes = reply.bytes ?? Buffer.from(text, 'utf8');
  const all = { ...headers, 'cache-control': 'no-store', 'content-length': String(bytes.length) };
  if (reply.bytes) all['content-type'] = 'application/octet-stream';
  else if (reply.body !== undefined) all['content-type'] = 'application/json';
  response.writeHead(reply.status, all);
  if (fault?.kind === 'stall') {
    response.flushHeaders();
    await sleep(fault.ms);
  }
  if (fault?.kind === 'truncate') {
    // The service did the work; the client sees the answer break off.
    response.write(bytes.subarray(0, Math.floor(bytes.length / 2)));
    await sleep(20);
    response.socket?.destroy();
    return;
  }
  response.end(bytes);
}

async function handleService(state, origins, request, response, path, url) {
  if (request.method === 'OPTIONS') {
    answerPreflight(request, response, origins);
    return;
  }
  const raw = await readBody(request);
  state.requests.push(requestLogEntry(request, path, raw));
  const fault = takeFault(state.faults, request.method, path);
  if (fault?.kind === 'drop') {
    request.socket.destroy();
    return;
  }
  if (fault?.kind === 'delay') await sleep(fault.ms);
  const reply =
    fault?.kind === 'status'
      ? { status: fault.status, body: fault.body ?? { error: 'Injected failure' } }
      : await answer(serviceRoutes, {
          state,
          request,
          path,
          query: url.searchParams,
          json: () => jsonBody(request, raw),
          raw: () => raw,
          bearer: () => bearerToken(request),
          publicOrigin: `http://${request.headers.host}`,
        });
  const headers = { ...corsHeaders(origins, request.headers.origin), [serverTimeHeader]: String(Math.floor(state.now())) };
  await write(response, headers, reply, fault);
}

async function handleControl(state, request, response, path, url) {
  const raw = await readBody(request);
  const reply = await answer([...controlRoutes, ...libraryControlRoutes], {
    state,
    request,
    path,
    query: url.searchParams,
    json: () => jsonBody(request, raw),
  });
  await write(response, {}, reply, null);
}

/**
 * Starts the stand-in on 127.0.0.1. `origins` adds page origins (the browser
 * build's) to the app's own, which is always allowed.
 */
export async function startAccountService({ port = 0, origins = [] } = {}) {
  const state = createState();
  const allowed = new Set([appOrigin, ...origins]);
  const server = http.createServer((request, response) => {
    const url = new URL(request.url ?? '/', 'http://127.0.0.1');
    const path = url.pathname;
    const work = path.startsWith('/api/v1/')
      ? handleService(state, allowed, request, response, path, url)
      : path.startsWith('/__test/')
        ? handleControl(state, request, response, path, url)
        : Promise.resolve(void response.writeHead(404).end());
    work.catch((error) => {
      if (response.headersSent) response.socket?.destroy();
      else response.writeHead(error instanceof HttpError ? error.status : 500).end();
    });
  });
  const sockets = new Set();
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  // A port another run holds fails the set-up at once rather than leaving it waiting.
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const origin = `http://127.0.0.1:${server.address().port}`;

  // Calls a test-only route from the test's own process.
  async function control(method, path, body) {
    const reply = await fetch(origin + path, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const value = await reply.json();
    if (!reply.ok) throw new Error(`${method} ${path}: ${reply.status} ${value.error ?? ''}`);
    return value;
  }

  return {
    origin,
    state,
    allowOrigin: (extra) => allowed.add(extra),
    control,
    close: () =>
      new Promise((resolve) => {
        for (const socket of sockets) socket.destroy();
        server.close(() => resolve());
      }),
  };
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  const args = process.argv.slice(2);
  const value = (flag) => args.flatMap((arg, i) => (arg === flag ? [args[i + 1]] : []));
  const service = await startAccountService({
    port: Number(value('--port')[0] ?? 8787),
    origins: [...devServerOrigins, ...value('--origin')],
  });
  console.log(`account service stand-in at ${service.origin}`);
}
