// Injected by the native host at document start into the top frame only.
// Defines window.__TERVALON_IPC__, the page's one way to the host; the host
// puts this run's invoke key in place of the placeholder below, and the
// origin and key of its loopback road for book bytes (or null) in place of
// the other.
(() => {
  'use strict';
  if (window.__TERVALON_IPC__) return;
  const invokeKey = '__TERVALON_INVOKE_KEY__';
  const bookRoad = __TERVALON_BOOK_ROAD__;
  const listeners = new Map();

  // Header values must be Latin-1 in fetch; the host percent-decodes them.
  const headerValue = (value) => encodeURIComponent(typeof value === 'string' ? value : JSON.stringify(value));

  async function requestBody(payload) {
    // A Blob or File body crashes the engine's request-body reader: send its bytes.
    if (typeof Blob !== 'undefined' && payload instanceof Blob) payload = await payload.arrayBuffer();
    if (payload instanceof ArrayBuffer) return { body: payload, type: 'application/octet-stream' };
    if (ArrayBuffer.isView(payload)) {
      const bytes = new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength);
      return { body: bytes.slice().buffer, type: 'application/octet-stream' };
    }
    return { body: JSON.stringify(payload === undefined ? {} : payload), type: 'application/json' };
  }

  // A large JSON answer comes deflated when the page can inflate it: the
  // engine moves a custom scheme's answer in small pieces, each costly.
  const inflates = typeof DecompressionStream === 'function';
  const deflatedJson = 'application/x-tervalon-json-deflate';

  async function answerText(response, contentType) {
    if (!contentType.startsWith(deflatedJson)) return response.text();
    return new Response(response.body.pipeThrough(new DecompressionStream('deflate'))).text();
  }

  async function invoke(cmd, payload, options) {
    const { body, type } = await requestBody(payload);
    const headers = { 'Content-Type': type, 'Tervalon-Invoke-Key': invokeKey };
    if (inflates) headers['Tervalon-Accept-Encoding'] = 'deflate';
    const extra = (options && options.headers) || {};
    for (const name of Object.keys(extra)) headers[name] = headerValue(extra[name]);
    const response = await fetch('ipc://localhost/' + encodeURIComponent(cmd), { method: 'POST', headers, body });
    const contentType = response.headers.get('Content-Type') || '';
    if (response.status !== 200 && response.status !== 400) {
      throw new Error('IPC call ' + cmd + ' failed with status ' + response.status);
    }
    const value = contentType.startsWith('application/octet-stream')
      ? await response.arrayBuffer()
      : JSON.parse(await answerText(response, contentType));
    if (response.status === 400) throw value;
    return value;
  }

  // Book bytes ride a road of their own, which WebKit's network process reads,
  // so that no other call of the page waits behind them. The body is plain
  // text, so the request needs no preflight.
  async function bookBytes(request, signal) {
    const response = await fetch(bookRoad.origin + '/' + bookRoad.key, {
      method: 'POST',
      headers: { 'Content-Type': 'text/plain' },
      body: JSON.stringify(request),
      credentials: 'omit',
      cache: 'no-store',
      signal,
    });
    if (response.status !== 200) throw await response.text();
    return response.arrayBuffer();
  }

  function listen(channel, handler) {
    let set = listeners.get(channel);
    if (!set) listeners.set(channel, (set = new Set()));
    const entry = (payload) => handler(payload);
    set.add(entry);
    return () => set.delete(entry);
  }

  function deliverEvent(channel, payload) {
    const set = listeners.get(channel);
    if (!set) return;
    for (const entry of [...set]) {
      try {
        entry(payload);
      } catch (error) {
        setTimeout(() => {
          throw error;
        });
      }
    }
  }

  Object.defineProperty(window, '__TERVALON_IPC__', {
    value: Object.freeze(bookRoad ? { invoke, listen, deliverEvent, bookBytes } : { invoke, listen, deliverEvent }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
