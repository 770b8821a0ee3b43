// The injected bridge with a road for book bytes, its worker run in a stand-in
// that clones every message as a real worker's would, both answered by a road
// that serves one file as the host's does.
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { bridgeScript } from '../../testing/bridgeScript';
import { bookBytesInFlight, bookPieceBytes, isArrayBuffer, joinedBytesAtOnce, readBookPieces, readBookRange } from './bookReads';
import { ipcBridgeProperty } from '../ipc';
import { bookByteBounds } from './pieceReads.js';

const P = bookPieceBytes;
const road = { origin: 'http://127.0.0.1:4321', key: 'road-key-5f1c0a' };
const content = Uint8Array.from({ length: 3 * P + 9 }, (_, i) => (i * 11) % 253);
const path = 'books/joined.bin';

interface RoadCall {
  offset: number;
  length: number;
  byWorker: boolean;
  signal?: AbortSignal;
}

let calls: RoadCall[];
// The bytes of each answer the worker read, as the road gave them.
let workerPieces: ArrayBuffer[];
let inFlight: number;
let mostInFlight: number;
// Holds or fails a call before it is answered; by default every call is answered a turn later.
let gate: (call: RoadCall) => Promise<Response | void>;
const toWorker: unknown[] = [];
const fromWorker: unknown[] = [];
const workerSources: string[] = [];

function aborted(signal: AbortSignal | undefined): Promise<never> {
  return new Promise((_, reject) => signal?.addEventListener('abort', () => reject(signal.reason), { once: true }));
}

async function roadFetch(url: string, init: RequestInit, byWorker: boolean): Promise<Response> {
  expect(url).toBe(`${road.origin}/${road.key}`);
  const { offset, length } = JSON.parse(String(init.body)) as { path: string; offset: number; length: number };
  const call: RoadCall = { offset, length, byWorker, signal: init.signal ?? undefined };
  calls.push(call);
  inFlight += length;
  mostInFlight = Math.max(mostInFlight, inFlight);
  try {
    const held = await Promise.race([gate(call), aborted(call.signal)]);
    if (held) return held;
    const response = new Response(content.slice(offset, offset + length), { status: 200 });
    if (byWorker) {
      const read = response.arrayBuffer.bind(response);
      response.arrayBuffer = async () => {
        const piece = await read();
        workerPieces.push(piece);
        return piece;
      };
    }
    return response;
  } finally {
    inFlight -= length;
  }
}

/** A dedicated worker run in this thread: its source as the bridge made it, every message cloned, a buffer sent moved. */
class StandInWorker {
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  readonly #scope: { onmessage?: (event: { data: unknown }) => void; postMessage: unknown; fetch: unknown } = {
    fetch: (url: string, init: RequestInit) => roadFetch(url, init, true),
    postMessage: (message: unknown, transfer: Transferable[] = []) => {
      const data = structuredClone(message, { transfer });
      fromWorker.push(data);
      setTimeout(() => this.onmessage?.({ data }));
    },
  };
  readonly #started: Promise<void>;

  constructor(url: string) {
    workers.push(this);
    this.#started = blobs.get(url)!.text().then((source) => {
      workerSources.push(source);
      new Function('self', source)(this.#scope);
    });
  }

  postMessage(message: unknown): void {
    const data = structuredClone(message);
    toWorker.push(data);
    void this.#started.then(() => this.#scope.onmessage!({ data }));
  }
}

const blobs = new Map<string, Blob>();
const workers: StandInWorker[] = [];

beforeAll(() => {
  vi.stubGlobal('Worker', StandInWorker);
  let made = 0;
  URL.createObjectURL = (blob: Blob) => {
    const url = `blob:test/${(made += 1)}`;
    blobs.set(url, blob);
    return url;
  };
  URL.revokeObjectURL = (url: string) => void blobs.delete(url);
  vi.stubGlobal('fetch', (url: string, init: RequestInit) => roadFetch(url, init, false));
  vi.spyOn(window, 'postMessage');
  new Function(bridgeScript('invoke-key', road))();
});

beforeEach(() => {
  calls = [];
  workerPieces = [];
  inFlight = 0;
  mostInFlight = 0;
  gate = () => new Promise((resolve) => setTimeout(resolve, 0));
});

const expected = (offset: number, length: number) => Buffer.from(content.subarray(offset, offset + length));

// Reads asked for at half the joined bytes' bound, so that two are joined at once; the file ends long before.
const joinedReadsAtOnce = 2;
const half = joinedBytesAtOnce / joinedReadsAtOnce;

describe('reads joined by the bridge\'s worker', () => {
  it.each([
    ['just over one piece', 0, P + 1],
    ['two whole pieces', 0, 2 * P],
    ['a range that ends where the file does', 5, 3 * P + 4],
    ['a range the file ends inside', 7, 4 * P],
    ['a range whose pieces end at the file\'s end exactly', 9, 4 * P],
    ['a range past the file\'s end', content.length + 1, 2 * P],
  ])('give the same bytes as the file for %s, none through the page\'s own fetch, and keep no piece', async (_, offset, length) => {
    const bytes = await readBookRange(path, offset, length);
    expect(isArrayBuffer(bytes)).toBe(true);
    expect(Buffer.from(bytes).equals(expected(offset, length))).toBe(true);
    expect(calls.length).toBeGreaterThan(0);
    expect(calls.every((call) => call.byWorker && call.length <= P)).toBe(true);
    // Each piece, copied into the joined bytes, is given back at once rather than left to the worker's collection.
    expect(workerPieces.length).toBe(calls.length);
    expect(workerPieces.map((piece) => piece.byteLength)).toEqual(workerPieces.map(() => 0));
  });

  it('keep the bytes asked for within the budget and one call more, short reads on the page beside them', async () => {
    const reads = Array.from({ length: 8 }, (_, i) => (i % 3 === 2 ? readBookRange(path, i, 100) : readBookRange(path, i, 2 * P + i)));
    const lengths = (await Promise.all(reads)).map((bytes) => bytes.byteLength);
    expect(lengths).toEqual(reads.map((_, i) => (i % 3 === 2 ? 100 : 2 * P + i)));
    expect(calls.filter((call) => !call.byWorker).map((call) => call.length)).toEqual([100, 100]);
    expect(mostInFlight).toBeGreaterThan(P);
    expect(mostInFlight).toBeLessThanOrEqual(bookBytesInFlight + P);
  });

  it('stop a read\'s calls under way and ask for no more once it is stopped, the budget given back', async () => {
    let held!: () => void;
    const second = new Promise<void>((resolve) => (held = resolve));
    gate = (call) => (call.offset === P ? new Promise(() => held()) : new Promise((resolve) => setTimeout(resolve, 0)));
    const stop = new AbortController();
    const read = readBookRange(path, 0, 3 * P + 9, { signal: stop.signal });
    await second;
    stop.abort(new Error('closed'));
    await expect(read).rejects.toThrow('closed');
    await vi.waitFor(() => expect(calls.find((call) => call.offset === P)!.signal!.aborted).toBe(true));
    expect(calls.some((call) => call.offset === 3 * P)).toBe(false);
    gate = () => Promise.resolve();
    expect(Buffer.from(await readBookRange(path, 0, 2 * P)).equals(expected(0, 2 * P))).toBe(true);
  });

  it('join only a few reads at once, the others waiting their turn in order, short reads not behind them', async () => {
    // Each long read is told apart by its offset within a piece; joined at least from its first call to its last answer.
    const ended: string[] = [];
    const joined = new Set<number>();
    const order: number[] = [];
    let most = 0;
    const from = calls.length;
    gate = async (call) => {
      const read = call.offset % P;
      const long = read < 2 * joinedReadsAtOnce + 1;
      if (long) {
        joined.add(read);
        if (!order.includes(read)) order.push(read);
        most = Math.max(most, joined.size);
      }
      await new Promise((resolve) => setTimeout(resolve, 0));
      // The call that finds the file's end answered, a read is joined no longer.
      if (long && call.offset + call.length >= content.length) joined.delete(read);
    };
    const longReads = Array.from({ length: 2 * joinedReadsAtOnce + 1 }, (_, i) =>
      readBookRange(path, i, half).then((bytes) => (ended.push(`long ${i}`), bytes)),
    );
    const short = readBookRange(path, 50, 100).then((bytes) => (ended.push('short'), bytes));
    const bytes = await Promise.all([...longReads, short]);
    bytes.forEach((read, i) => expect(Buffer.from(read).equals(i < longReads.length ? expected(i, half) : expected(50, 100))).toBe(true));
    expect(calls.length).toBeGreaterThan(from);
    expect(most).toBe(joinedReadsAtOnce);
    expect(order).toEqual([...order].sort((a, b) => a - b));
    expect(ended.indexOf('short')).toBeLessThan(joinedReadsAtOnce);
    expect(mostInFlight).toBeLessThanOrEqual(bookBytesInFlight + P);
  });

  it('join at once as many reads as their bytes allow, not a fixed number', async () => {
    const events: string[] = [];
    gate = (call) => (events.push(`call ${call.offset % P}`), new Promise((resolve) => setTimeout(resolve, 0)));
    const reads = Array.from({ length: 5 }, (_, i) => readBookRange(path, i, 2 * P).then((bytes) => (events.push('ended'), bytes)));
    for (const [i, read] of reads.entries()) expect(Buffer.from(await read).equals(expected(i, 2 * P))).toBe(true);
    // Every read had asked for a piece before the first ended.
    expect(new Set(events.slice(0, events.indexOf('ended'))).size).toBe(reads.length);
  });

  it('give a read stopped while waiting its turn no call, and hand a stopped read\'s turn on', async () => {
    const held: (() => void)[] = [];
    gate = (call) => (call.offset < P ? new Promise<void>((resolve) => held.push(resolve)) : Promise.resolve());
    const first = Array.from({ length: joinedReadsAtOnce }, () => new AbortController());
    const running = first.map((stop, i) => readBookRange(path, i, half, { signal: stop.signal }));
    const waiting = new AbortController();
    const stoppedWaiting = readBookRange(path, 50, half, { signal: waiting.signal });
    await vi.waitFor(() => expect(held).toHaveLength(joinedReadsAtOnce));
    waiting.abort(new Error('closed while waiting'));
    await expect(stoppedWaiting).rejects.toThrow('closed while waiting');
    for (const stop of first) stop.abort(new Error('closed'));
    for (const read of running) await expect(read).rejects.toThrow('closed');
    gate = () => Promise.resolve();
    const next = Array.from({ length: joinedReadsAtOnce + 1 }, (_, i) => readBookRange(path, 100 + i, P + 1));
    for (const [i, read] of next.entries()) expect(Buffer.from(await read).equals(expected(100 + i, P + 1))).toBe(true);
    expect(calls.some((call) => call.offset % P === 50)).toBe(false);
  });

  it.each([
    ['refuses', () => new Response('The book file is gone', { status: 404 }), 'The book file is gone'],
    ['fails on the way', () => Promise.reject(new TypeError('Load failed')), new TypeError('Load failed')],
  ])('fail as the road does when it %s for one piece', async (_, failure, error) => {
    gate = (call) => (call.offset === P ? Promise.resolve().then(failure) : new Promise((resolve) => setTimeout(resolve, 0)));
    await expect(readBookRange(path, 0, 3 * P + 9)).rejects.toEqual(error);
    gate = () => Promise.resolve();
    expect(Buffer.from(await readBookRange(path, 1, 2 * P)).equals(expected(1, 2 * P))).toBe(true);
  });
});

/** A read's pieces as they were handed on, and the bytes they make one after another. */
async function piecesOf(offset: number, length: number, signal?: AbortSignal) {
  const pieces: Uint8Array[] = [];
  const came = await readBookPieces(path, offset, length, (piece) => pieces.push(piece), { signal });
  return { came, pieces, bytes: Buffer.concat(pieces) };
}

describe('a long read\'s pieces fetched by the bridge\'s worker', () => {
  it.each([
    ['two whole pieces', 0, 2 * P],
    ['a range the file ends inside', 7, 4 * P],
    ['a range past the file\'s end', content.length + 1, 2 * P],
  ])('come in the file\'s order for %s, each handed over as it came, none joined', async (_, offset, length) => {
    const from = fromWorker.length;
    const { came, pieces, bytes } = await piecesOf(offset, length);
    expect(bytes.equals(expected(offset, length))).toBe(true);
    expect(came).toBe(bytes.length);
    expect(pieces.every((piece) => piece.byteLength > 0 && piece.byteLength <= P)).toBe(true);
    expect(calls.every((call) => call.byWorker)).toBe(true);
    const answers = fromWorker.slice(from) as { piece?: ArrayBuffer; bytes?: ArrayBuffer }[];
    expect(answers.filter((answer) => answer.piece && answer.piece.byteLength > 0)).toHaveLength(pieces.length);
    expect(answers.some((answer) => answer.bytes)).toBe(false);
  });

  it('keep the file\'s order when a later piece comes first', async () => {
    gate = (call) => new Promise((resolve) => setTimeout(resolve, call.offset === 0 ? 20 : 0));
    const { bytes } = await piecesOf(0, 3 * P);
    expect(bytes.equals(expected(0, 3 * P))).toBe(true);
  });

  it('stop the calls under way once the read is stopped, ask for no more, and tell the worker to stop the read', async () => {
    let held!: () => void;
    const second = new Promise<void>((resolve) => (held = resolve));
    gate = (call) => (call.offset === P ? new Promise(() => held()) : new Promise((resolve) => setTimeout(resolve, 0)));
    const from = toWorker.length;
    const stop = new AbortController();
    const read = piecesOf(0, 3 * P + 9, stop.signal);
    await second;
    stop.abort(new Error('closed'));
    await expect(read).rejects.toThrow('closed');
    await vi.waitFor(() => expect(calls.find((call) => call.offset === P)!.signal!.aborted).toBe(true));
    expect(calls.some((call) => call.offset === 3 * P)).toBe(false);
    expect(toWorker.slice(from).some((message) => (message as { stop?: boolean }).stop)).toBe(true);
  });
});

describe('the road\'s key with the worker', () => {
  it('goes to the worker once, before any page script runs, and nowhere else', async () => {
    const later: unknown[] = [];
    // A page script that wraps the worker's messages after the bridge started.
    const post = StandInWorker.prototype.postMessage;
    StandInWorker.prototype.postMessage = function (this: StandInWorker, message: unknown) {
      later.push(message);
      post.call(this, message);
    };
    try {
      await readBookRange(path, 0, 2 * P);
    } finally {
      StandInWorker.prototype.postMessage = post;
    }
    expect(later).toEqual([]);
    const seen = (messages: unknown[]) =>
      JSON.stringify(messages, (_, value: unknown) => (value instanceof ArrayBuffer ? value.byteLength : value));
    expect(toWorker[0]).toEqual({ road, bounds: bookByteBounds() });
    expect(seen(toWorker.slice(1))).not.toContain(road.key);
    expect(seen(fromWorker)).not.toContain(road.key);
    expect(workerSources.join('')).not.toContain(road.key);
    expect(window.postMessage).not.toHaveBeenCalled();
    const bridge = (window as unknown as Record<string, object>)[ipcBridgeProperty]!;
    expect(JSON.stringify(Object.entries(bridge).map(([name, value]) => [name, String(value)]))).not.toContain(road.key);
    expect((Object.values(window) as unknown[]).some((value) => typeof value === 'string' && value.includes(road.key))).toBe(false);
  });
});

// Last: the bridge's one worker does not come back.
describe('long reads once the worker has stopped', () => {
  it('come whole through the page\'s own calls on the road', async () => {
    workers[0]!.onerror!();
    const bytes = await readBookRange(path, 3, 2 * P + 5);
    expect(Buffer.from(bytes).equals(expected(3, 2 * P + 5))).toBe(true);
    expect(calls.length).toBeGreaterThan(1);
    expect(calls.every((call) => !call.byWorker)).toBe(true);
  });

  it('hand a long read\'s pieces on from the page\'s own calls', async () => {
    workers[0]!.onerror!();
    const { bytes } = await piecesOf(5, 2 * P + 3);
    expect(bytes.equals(expected(5, 2 * P + 3))).toBe(true);
    expect(calls.every((call) => !call.byWorker)).toBe(true);
  });
});
