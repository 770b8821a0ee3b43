// Book content inside the host: one file per write under books/ of the
// application data directory. Large books are read in byte ranges and hashed
// by the host: WebKit hands a page a reply at about 12 MiB/s, so a whole file
// of hundreds of megabytes would take many seconds on every read.
//
// Every book byte the page reads comes through here, on one road: in calls of
// at most `bookPieceBytes` and `bookRangesPerCall` ranges (the host refuses
// more than 4 MiB and 4,096), and only while the bytes asked for and not yet
// come stay within `bookBytesInFlight`. What the host and WebKit hold of book
// bytes on their way to the page is bounded so, whatever the page asks for at
// once. The calls are as large as the host answers: each answer costs the
// page's thread a share of its own besides its bytes, whichever of the page's
// threads asked for it, as WebKit brings every load in through that thread.
// Calls of 4 MiB against 1 MiB read 64 MiB three to four times as fast,
// and the page's other calls answered sooner meanwhile, not later. Four such
// calls in flight keep two long reads going at once at full speed.
import { bookJoin, bookRoad, invoke, type BookBytesRequest, type BookJoin } from '../host/ipc';
import { createByteBudget } from './byteBudget';

const MiB = 1024 * 1024;

/** The most bytes of one call (the host answers at most 4 MiB). */
export const bookPieceBytes = 4 * MiB;

/** The most ranges of one call, as the host takes them. */
export const bookRangesPerCall = 4096;

/** Book bytes the page waits for at once, over every read. */
export const bookBytesInFlight = 16 * MiB;

/** Calls of one read that wait at once: reads that come together share the budget in turns. */
const callsPerRead = 2;

const budget = createByteBudget(bookBytesInFlight);

/**
 * The bytes of the long reads the bridge's worker joins at once; the others
 * wait their turn, in the order asked, and a read longer than this goes
 * alone. Each joined read holds a buffer of its whole length until it ends:
 * forty reads of 64 MiB let in together held 2.5 GiB to the end, and the web
 * process (above 3 GiB) then held up the page's other calls for 100-250 ms at
 * a time. Two such reads, two calls each, still keep the calls' budget full.
 */
export const joinedBytesAtOnce = 128 * MiB;

const joinTurns = createByteBudget(joinedBytesAtOnce);

type FileCommands = typeof import('./fileCommands');

let fileCommands: Promise<FileCommands> | undefined;

function loadFileCommands(): Promise<FileCommands> {
  fileCommands ??= import('./fileCommands');
  return fileCommands;
}

export const isArrayBuffer = (value: unknown): value is ArrayBuffer =>
  Object.prototype.toString.call(value) === '[object ArrayBuffer]';

/**
 * The file plugin's answer to a read as one buffer of exactly the file: the
 * answer's own buffer when it covers just the file, else a copy. The plugin
 * answers raw bytes, a view of them, or a list of byte values.
 */
export function toArrayBuffer(reply: unknown): ArrayBuffer {
  if (isArrayBuffer(reply)) return reply;
  if (ArrayBuffer.isView(reply)) {
    const whole = reply.byteOffset === 0 && reply.byteLength === reply.buffer.byteLength;
    if (whole && isArrayBuffer(reply.buffer)) return reply.buffer;
    return new Uint8Array(reply.buffer, reply.byteOffset, reply.byteLength).slice().buffer;
  }
  if (Array.isArray(reply)) return Uint8Array.from(reply as number[]).buffer;
  throw new TypeError('Unexpected file reply');
}

/**
 * The whole file, read in pieces on the same road as every range (an EPUB to
 * open, a book to export, an import's source). Its length is the file's own.
 */
export async function readBookFile(path: string, options: ReadOptions = {}): Promise<ArrayBuffer> {
  const size = await bookFileSize(path);
  const bytes = await readBookRange(path, 0, size, options);
  if (bytes.byteLength !== size) throw new Error(`The book file ended before byte ${size}`);
  return bytes;
}

export async function removeBookFile(path: string): Promise<void> {
  const fs = await loadFileCommands();
  await fs.remove(path, { baseDir: fs.APP_DATA_DIR });
}

/**
 * Resolves only once the host has answered the write, which it does after the
 * file's bytes are flushed to disk: callers commit the record naming the file
 * after this, so a power cut cannot leave a record pointing at an empty file.
 */
export async function writeBookFile(prefix: string, bytes: ArrayBuffer | Uint8Array): Promise<string> {
  const fs = await loadFileCommands();
  await fs.mkdir('books', { baseDir: fs.APP_DATA_DIR, recursive: true });
  const path = `books/${prefix}-${crypto.randomUUID()}.bin`;
  try {
    await fs.writeFile(path, bytes, { baseDir: fs.APP_DATA_DIR });
  } catch (error) {
    await fs.remove(path, { baseDir: fs.APP_DATA_DIR }).catch(() => undefined);
    throw error;
  }
  return path;
}

export interface ReadOptions {
  /** Stops the read: no further call is made, and the read rejects with the signal's reason. */
  signal?: AbortSignal;
}

/**
 * One call for book bytes: on the host's loopback road where it has one (its
 * answers do not share the page's one connection with the other calls), else
 * through the door. A stopped read's call on the road ends at once.
 */
async function askBookBytes(request: BookBytesRequest, signal: AbortSignal | undefined): Promise<ArrayBuffer> {
  const road = bookRoad();
  if (road) return road(request, signal);
  const command = 'ranges' in request ? 'read_book_ranges' : 'read_book_range';
  return toArrayBuffer(await invoke(command, request));
}

/** One call's share of the budget: asked for, then given back as its answer comes or fails. */
async function budgeted<T>(bytes: number, signal: AbortSignal | undefined, call: () => Promise<T>): Promise<T> {
  const release = await budget.take(bytes, signal);
  try {
    return await call();
  } finally {
    release();
  }
}

/** Runs `calls` in order, at most `callsPerRead` at once; stops at the first that says so or fails. */
async function inTurns(count: number, call: (index: number) => Promise<boolean>): Promise<void> {
  let next = 0;
  let done = false;
  const lane = async () => {
    while (!done && next < count) {
      const index = next;
      next += 1;
      if (!(await call(index))) done = true;
    }
  };
  try {
    await Promise.all(Array.from({ length: Math.min(callsPerRead, count) }, lane));
  } finally {
    done = true;
  }
}

/**
 * Up to `length` bytes of a book file from `offset`, handed to `onPiece` one
 * call's answer at a time, in the file's order however the calls come back;
 * resolves with how many came (fewer at the file's end).
 */
export async function readBookPieces(
  path: string,
  offset: number,
  length: number,
  onPiece: (piece: Uint8Array<ArrayBuffer>) => void,
  { signal }: ReadOptions = {},
): Promise<number> {
  const asked = Math.max(0, length);
  const count = Math.max(1, Math.ceil(asked / bookPieceBytes));
  // Answers that came before the one ahead of them, waiting their turn.
  const early = new Map<number, ArrayBuffer>();
  let next = 0;
  let handed = 0;
  let ended = false;
  const handOn = () => {
    for (let piece = early.get(next); piece && !ended; piece = early.get(next)) {
      early.delete(next);
      const size = Math.min(bookPieceBytes, asked - next * bookPieceBytes);
      if (piece.byteLength > 0) onPiece(new Uint8Array(piece));
      handed += piece.byteLength;
      ended = piece.byteLength < size;
      next += 1;
    }
  };
  // The bridge's worker fetches the pieces where it runs: the page then only
  // takes each piece's buffer as it is handed over, not the answer's own.
  const join = count > 1 ? bookJoin()?.(asked) : null;
  const ask = (request: { path: string; offset: number; length: number }) =>
    join ? join.bytes(request, signal) : askBookBytes(request, signal);
  try {
    await inTurns(count, async (index) => {
      if (ended) return false;
      const from = index * bookPieceBytes;
      const size = Math.min(bookPieceBytes, asked - from);
      const piece = await budgeted(size, signal, () => ask({ path, offset: offset + from, length: size }));
      early.set(index, piece);
      handOn();
      // The file ended inside the range: no call after it can find more.
      return piece.byteLength === size;
    });
  } finally {
    join?.drop();
  }
  return handed;
}

/** Up to `length` bytes of a book file from `offset`; fewer at its end. */
export async function readBookRange(
  path: string,
  offset: number,
  length: number,
  options: ReadOptions = {},
): Promise<ArrayBuffer> {
  const asked = Math.max(0, length);
  if (asked <= bookPieceBytes) {
    return budgeted(asked, options.signal, () => askBookBytes({ path, offset, length: asked }, options.signal));
  }
  const joins = bookJoin();
  if (joins) {
    const release = await joinTurns.take(asked, options.signal);
    try {
      const join = joins(asked);
      if (join) return await readJoined(join, path, offset, asked, options);
    } finally {
      release();
    }
  }
  // Made once the first piece has come, not when the read is asked for: the
  // engine zeroes a new buffer whole on the page's thread (eight reads of
  // 64 MiB asked together held it for half a second), and reads asked at once
  // get their first pieces in turns, so each read's wait falls between the
  // page's other calls instead of all of them before.
  let joined: Uint8Array<ArrayBuffer> | undefined;
  let at = 0;
  const filled = await readBookPieces(
    path,
    offset,
    asked,
    (piece) => {
      joined ??= new Uint8Array(asked);
      joined.set(piece, at);
      at += piece.byteLength;
    },
    options,
  );
  if (!joined) return new ArrayBuffer(0);
  return filled === asked ? joined.buffer : joined.slice(0, filled).buffer;
}

/**
 * A long read made by the bridge's worker, paced here as every read is: the
 * page sees only how many bytes each call brought, then the joined buffer.
 */
async function readJoined(join: BookJoin, path: string, offset: number, asked: number, { signal }: ReadOptions): Promise<ArrayBuffer> {
  const count = Math.ceil(asked / bookPieceBytes);
  const sizeOf = (index: number) => Math.min(bookPieceBytes, asked - index * bookPieceBytes);
  const came: number[] = [];
  try {
    await inTurns(count, async (index) => {
      const from = index * bookPieceBytes;
      came[index] = await budgeted(sizeOf(index), signal, () =>
        join.piece({ path, offset: offset + from, length: sizeOf(index) }, from, signal),
      );
      // The file ended inside the range: no call after it can find more.
      return came[index] === sizeOf(index);
    });
    let filled = 0;
    for (let index = 0; index < came.length; index += 1) {
      filled += came[index]!;
      if (came[index] !== sizeOf(index)) break;
    }
    return await join.take(filled);
  } finally {
    join.drop();
  }
}

/** The calls that ask for `ranges`: each range whole across them, in order, every call within the host's bounds. */
function rangeCalls(ranges: readonly (readonly [number, number])[]): [number, number][][] {
  const calls: [number, number][][] = [];
  let current: [number, number][] = [];
  let bytes = 0;
  const add = (offset: number, length: number) => {
    if (current.length === bookRangesPerCall || bytes + length > bookPieceBytes) {
      calls.push(current);
      current = [];
      bytes = 0;
    }
    current.push([offset, length]);
    bytes += length;
  };
  for (const [offset, length] of ranges) {
    let at = 0;
    do {
      const size = Math.min(bookPieceBytes, length - at);
      add(offset + at, size);
      at += size;
    } while (at < length);
  }
  if (current.length > 0) calls.push(current);
  return calls;
}

/** Several ranges of a book file, each whole, their bytes one after another. */
export async function readBookRanges(
  path: string,
  ranges: readonly (readonly [number, number])[],
  { signal }: ReadOptions = {},
): Promise<ArrayBuffer> {
  const calls = rangeCalls(ranges);
  const total = ranges.reduce((sum, [, length]) => sum + length, 0);
  const ask = (call: [number, number][]) => {
    const bytes = call.reduce((sum, [, length]) => sum + length, 0);
    return budgeted(bytes, signal, () => askBookBytes({ path, ranges: call }, signal));
  };
  if (calls.length <= 1) return ask(calls[0] ?? []);
  const joined = new Uint8Array(total);
  const starts: number[] = [];
  calls.reduce((at, call) => (starts.push(at), at + call.reduce((sum, [, length]) => sum + length, 0)), 0);
  await inTurns(calls.length, async (index) => {
    joined.set(new Uint8Array(await ask(calls[index]!)), starts[index]!);
    return true;
  });
  return joined.buffer;
}

/**
 * A library book file as an engine reads it in ranges: its path, its length
 * and its reads on this road. The one who opens a book hands it to the engine.
 */
export function bookFileReader(path: string, size: number) {
  return {
    path,
    size,
    read: (offset: number, length: number, options?: ReadOptions) => readBookRange(path, offset, length, options),
    readRanges: (ranges: readonly (readonly [number, number])[], options?: ReadOptions) => readBookRanges(path, ranges, options),
    readPieces: (offset: number, length: number, onPiece: (piece: Uint8Array<ArrayBuffer>) => void, options?: ReadOptions) =>
      readBookPieces(path, offset, length, onPiece, options),
  };
}

/** The reader of the file at `path`, with the file's length as the host finds it. */
export async function openBookFileReader(path: string): Promise<ReturnType<typeof bookFileReader>> {
  return bookFileReader(path, await bookFileSize(path));
}

/**
 * The file's length as the host finds it. A book's record says how long its
 * document is, but a record synchronised from another device may describe
 * another copy, or nothing real: reading by ranges trusts only the file.
 */
export function bookFileSize(path: string): Promise<number> {
  return invoke<number>('book_file_size', { path });
}

export interface BookFileDigest {
  size: number;
  /** Lower-case hex SHA-256 of the whole file. */
  sha256: string;
}

/** The host reads the file and hashes it; nothing but the digest crosses the bridge. */
export function hashBookFile(path: string): Promise<BookFileDigest> {
  return invoke<BookFileDigest>('hash_book_file', { path });
}
