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

  // A long read of book bytes is fetched and joined by a worker of the
  // bridge's own, which hands the page the joined buffer whole: on the page's
  // thread, making and filling a new buffer of 64 MiB took a quarter of a
  // second, every other call of the page waiting. It also fetches the pieces
  // of a read handed on as they come (the engine's long ranges), each handed
  // over whole to the page, which then never builds an answer's buffer itself:
  // during a 300 MB page's opens the page's other calls answered about a third
  // sooner. The worker is started here,
  // before any page script runs, and given the road's key at once; the page
  // then tells it only which pieces to fetch, when, and when to stop.
  function joinWorker() {
    let road;
    const reads = new Map();
    const drop = (id) => {
      const read = reads.get(id);
      reads.delete(id);
      if (read) for (const call of read.calls.values()) call.abort();
    };
    async function fetchPiece({ id, index, request, at, length, give }) {
      let read = reads.get(id);
      if (!read) reads.set(id, (read = { length, bytes: undefined, calls: new Map() }));
      const call = new AbortController();
      read.calls.set(index, call);
      try {
        const response = await self.fetch(road.origin + '/' + road.key, {
          method: 'POST',
          headers: { 'Content-Type': 'text/plain' },
          body: JSON.stringify(request),
          credentials: 'omit',
          cache: 'no-store',
          signal: call.signal,
        });
        if (response.status !== 200) return self.postMessage({ id, index, refusal: await response.text() });
        const piece = new Uint8Array(await response.arrayBuffer());
        if (give) return self.postMessage({ id, index, given: piece.buffer }, [piece.buffer]);
        if (piece.byteLength > 0 && reads.get(id) === read) {
          read.bytes ??= new Uint8Array(read.length);
          read.bytes.set(piece, at);
        }
        const came = piece.byteLength;
        // Copied into the joined bytes, the piece is garbage of a worker that
        // then sits idle and may not collect for minutes: a whole read of a
        // 500 MB book left as much behind it. Cut, it is given back at once.
        if (typeof piece.buffer.transfer === 'function') piece.buffer.transfer(0);
        else structuredClone(piece.buffer, { transfer: [piece.buffer] });
        self.postMessage({ id, index, came });
      } catch (error) {
        self.postMessage({ id, index, failure: String((error && error.message) || error) });
      } finally {
        read.calls.delete(index);
      }
    }
    self.onmessage = ({ data }) => {
      if (data.road) road ??= data.road;
      else if (data.request) void fetchPiece(data);
      else if (data.take !== undefined) {
        const read = reads.get(data.id);
        reads.delete(data.id);
        const bytes = !read || !read.bytes ? new Uint8Array(0) : data.take === read.length ? read.bytes : read.bytes.slice(0, data.take);
        self.postMessage({ id: data.id, bytes: bytes.buffer }, [bytes.buffer]);
      } else if (data.drop) drop(data.id);
    };
  }

  function startJoins() {
    let worker;
    try {
      const url = URL.createObjectURL(new Blob(['(' + joinWorker + ')();'], { type: 'text/javascript' }));
      worker = new Worker(url);
      URL.revokeObjectURL(url);
    } catch {
      return undefined;
    }
    const post = Function.prototype.call.bind(Worker.prototype.postMessage, worker);
    post({ road: { origin: bookRoad.origin, key: bookRoad.key } });
    // Each read's calls waiting for the worker's word, by read, then by piece ('take' for the joined bytes).
    const reads = new Map();
    let lastRead = 0;
    let failed;
    const failAll = (error) => {
      failed = error;
      for (const waiting of reads.values()) for (const call of waiting.values()) call.reject(error);
      reads.clear();
    };
    worker.onmessage = ({ data }) => {
      const waiting = reads.get(data.id);
      const key = data.bytes ? 'take' : data.index;
      const call = waiting && waiting.get(key);
      if (!call) return;
      waiting.delete(key);
      if (data.bytes) call.resolve(data.bytes);
      else if (data.given) call.resolve(data.given);
      else if (data.refusal !== undefined) call.reject(data.refusal);
      else if (data.failure !== undefined) call.reject(new TypeError(data.failure));
      else call.resolve(data.came);
    };
    worker.onerror = () => failAll(new Error('The book bytes worker stopped'));

    // Once the worker has stopped, long reads go the page's own way again rather than fail.
    return function bookJoin(length) {
      if (failed) return null;
      const id = ++lastRead;
      const waiting = new Map();
      reads.set(id, waiting);
      let pieces = 0;
      const wait = (key, message, signal) =>
        new Promise((resolve, reject) => {
          if (failed) return reject(failed);
          if (!reads.has(id)) return reject(new Error('The read has ended'));
          if (signal && signal.aborted) return reject(signal.reason);
          const onAbort = () => {
            if (waiting.delete(key)) reject(signal.reason);
          };
          if (signal) signal.addEventListener('abort', onAbort, { once: true });
          waiting.set(key, {
            resolve: (value) => {
              if (signal) signal.removeEventListener('abort', onAbort);
              resolve(value);
            },
            reject: (error) => {
              if (signal) signal.removeEventListener('abort', onAbort);
              reject(error);
            },
          });
          post(message);
        });
      return {
        piece: (request, at, signal) => {
          const index = pieces++;
          return wait(index, { id, index, request, at, length }, signal);
        },
        // A piece's own bytes, handed over as they came rather than joined.
        bytes: (request, signal) => {
          const index = pieces++;
          return wait(index, { id, index, request, at: 0, length, give: true }, signal);
        },
        take: (filled) => wait('take', { id, take: filled }),
        drop: () => {
          if (!reads.delete(id)) return;
          for (const call of waiting.values()) call.reject(new Error('The read has ended'));
          post({ id, drop: true });
        },
      };
    };
  }

  const bookJoin = bookRoad ? startJoins() : undefined;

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
        ? { invoke, listen, deliverEvent, bookBytes, ...(bookJoin ? { bookJoin } : {}) }
        : { invoke, listen, deliverEvent },
    ),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
