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
    if (typeof Blob !== 'undefined' && payload instanceof Blob) return { body: await payload.arrayBuffer(), type: 'application/octet-stream' };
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

  // The reads of book bytes, put here from ui/host/bookBytes/pieceReads.js by the build.
  /*__TERVALON_PIECE_READS__*/

  // Book bytes ride a road of their own, which WebKit's network process reads,
  // so that no other call of the page waits behind them. The body is plain
  // text, so the request needs no preflight. A refusal rejects with its text.
  async function askRoad(fetch, road, request, signal) {
    const response = await fetch(road.origin + '/' + road.key, {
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

  const bookBytes = (request, signal) => askRoad(fetch, bookRoad, request, signal);

  // Book bytes are read by a worker of the bridge's own, which hands the page
  // each piece's buffer, or a joined read's whole, as it is: on the page's
  // thread, making and filling a new buffer of 64 MiB took a quarter of a
  // second, every other call of the page waiting, and during a 300 MB page's
  // opens the page's other calls answered about a third sooner. The worker is
  // started here, before any page script runs, and given the road's key at
  // once; the page then tells it only what to read and when to stop.
  function bookBytesWorker() {
    let reads;
    const stops = new Map();
    const takes = new Map();
    self.onmessage = async ({ data }) => {
      if (data.road) {
        reads ??= createPieceReads((request, signal) => askRoad(self.fetch, data.road, request, signal), data.bounds);
        return;
      }
      const { id, read } = data;
      const taking = takes.get(id);
      if (data.took) return void (taking && taking.shift()());
      if (data.stop) {
        if (taking) taking.splice(0).forEach((took) => took());
        return void (stops.get(id) && stops.get(id).abort());
      }
      const stop = new AbortController();
      stops.set(id, stop);
      takes.set(id, []);
      // A piece counts as in flight until the page says it took it.
      const give = (piece) =>
        new Promise((took) => {
          if (stop.signal.aborted) return took();
          takes.get(id).push(took);
          self.postMessage({ id, piece: piece.buffer }, [piece.buffer]);
        });
      try {
        const done = await reads(read, read.join ? undefined : give, stop.signal);
        self.postMessage(read.join ? { id, bytes: done } : { id, came: done }, read.join ? [done] : []);
      } catch (error) {
        if (stop.signal.aborted) return;
        self.postMessage(typeof error === 'string' ? { id, refusal: error } : { id, failure: String((error && error.message) || error) });
      } finally {
        stops.delete(id);
        takes.delete(id);
      }
    };
  }

  function startBookReads() {
    let worker;
    try {
      const source = [createPieceReads, askRoad, '(' + bookBytesWorker + ')();'].join('\n');
      const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
      worker = new Worker(url);
      URL.revokeObjectURL(url);
    } catch {
      return undefined;
    }
    const post = Function.prototype.call.bind(Worker.prototype.postMessage, worker);
    post({ road: { origin: bookRoad.origin, key: bookRoad.key }, bounds: bookByteBounds() });
    const reading = new Map();
    let lastRead = 0;
    let failed;
    worker.onmessage = ({ data }) => {
      const read = reading.get(data.id);
      if (data.piece) {
        if (read) read.onPiece(new Uint8Array(data.piece));
        return post({ id: data.id, took: true });
      }
      if (!read) return;
      reading.delete(data.id);
      if (data.bytes) read.resolve(data.bytes);
      else if (data.came !== undefined) read.resolve(data.came);
      else if (data.refusal !== undefined) read.reject(data.refusal);
      else read.reject(new TypeError(data.failure));
    };
    worker.onerror = () => {
      failed = new Error('The book bytes worker stopped');
      for (const read of reading.values()) read.reject(failed);
      reading.clear();
    };
    const reads = ({ path, ranges, join }, onPiece, signal) =>
      new Promise((resolve, reject) => {
        if (failed) return reject(failed);
        if (signal && signal.aborted) return reject(signal.reason);
        const id = ++lastRead;
        const onAbort = () => {
          if (!reading.delete(id)) return;
          post({ id, stop: true });
          reject(signal.reason);
        };
        const settle = (then) => (value) => {
          if (signal) signal.removeEventListener('abort', onAbort);
          then(value);
        };
        if (signal) signal.addEventListener('abort', onAbort, { once: true });
        reading.set(id, { onPiece, resolve: settle(resolve), reject: settle(reject) });
        post({ id, read: { path, ranges, join: Boolean(join) } });
      });
    // Once the worker has stopped, reads go the page's own way again rather than fail.
    return () => (failed ? null : reads);
  }

  const bookReader = bookRoad ? startBookReads() : undefined;

  function listen(channel, handler) {
    let set = listeners.get(channel);
    if (!set) listeners.set(channel, (set = new Set()));
    const entry = (payload) => handler(payload);
    set.add(entry);
    return () => set.delete(entry);
  }

  // A listener may answer with a promise of work the host should wait for
  // (the pending saves of a closing window): the answer then settles once all
  // such promises have, whatever their outcome.
  function deliverEvent(channel, payload) {
    const set = listeners.get(channel);
    if (!set) return;
    const waits = [];
    for (const entry of [...set]) {
      try {
        const answer = entry(payload);
        if (answer && typeof answer.then === 'function') waits.push(answer);
      } catch (error) {
        setTimeout(() => {
          throw error;
        });
      }
    }
    if (waits.length > 0) return Promise.allSettled(waits).then(() => true);
  }

  Object.defineProperty(window, '__TERVALON_IPC__', {
    value: Object.freeze(
      bookRoad
        ? { invoke, listen, deliverEvent, bookBytes, ...(bookReader ? { bookReader } : {}) }
        : { invoke, listen, deliverEvent },
    ),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
