// Every book byte the page reads comes through here, on one road: the reads
// of pieceReads.js, made by the bridge's worker where the host started one and
// on the page where not (a host without the road, or its worker stopped). A
// large book is read in byte ranges rather than whole: WebKit hands a page a
// reply at about 12 MiB/s, so a whole file of hundreds of megabytes would take
// many seconds on every read.
import { bookReader, bookRoad, invoke, type BookBytesRequest } from '../ipc';
import { bookByteBounds, createPieceReads, type PieceReads } from './pieceReads.js';

export const {
  pieceBytes: bookPieceBytes,
  rangesPerCall: bookRangesPerCall,
  bytesInFlight: bookBytesInFlight,
  joinedAtOnce: joinedBytesAtOnce,
} = bookByteBounds();

export interface ReadOptions {
  /** Stops the read: no further call is made, those under way end, and the read rejects with the signal's reason. */
  signal?: AbortSignal;
}

/** Up to `length` bytes from `offset`; fewer at the end of the file. */
export type ReadRange = (offset: number, length: number, options?: ReadOptions) => Promise<ArrayBuffer>;

/** Each of [offset, length] whole, their bytes one after another. */
export type ReadRanges = (ranges: readonly (readonly [number, number])[], options?: ReadOptions) => Promise<ArrayBuffer>;

/**
 * The bytes from `offset` up to `length` of them, handed to `onPiece` in
 * order as they come, never joined; resolves with how many came (fewer at the
 * end of the file). A read of hundreds of megabytes then never stands whole in
 * one buffer of the page.
 */
export type ReadPieces = (
  offset: number,
  length: number,
  onPiece: (piece: Uint8Array<ArrayBuffer>) => void,
  options?: ReadOptions,
) => Promise<number>;

/** A library book file as an engine reads it in ranges: its path, its length and its reads. */
export interface BookFileReader {
  /** Names the file: what the page keeps of its ranges for the next open goes by this and its size. */
  readonly path: string;
  /** The file's length as its reader found it, never as a book's record gives it. */
  readonly size: number;
  readonly read: ReadRange;
  readonly readRanges: ReadRanges;
  readonly readPieces: ReadPieces;
}

export const isArrayBuffer = (value: unknown): value is ArrayBuffer =>
  Object.prototype.toString.call(value) === '[object ArrayBuffer]';

/**
 * The door's answer to a read as one buffer of exactly its bytes: the answer's
 * own buffer when it covers just them, else a copy. The door answers raw
 * bytes, a view of them, or a list of byte values.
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
 * One call for book bytes made on the page: on the host's loopback road where
 * it has one (its answers do not share the page's one connection with the
 * other calls), else through the door.
 */
async function askBookBytes(request: BookBytesRequest, signal?: AbortSignal): Promise<ArrayBuffer> {
  const road = bookRoad();
  if (road) return road(request, signal);
  return toArrayBuffer(await invoke('ranges' in request ? 'read_book_ranges' : 'read_book_range', request));
}

const bounds = bookByteBounds();
let pageReads: PieceReads | undefined;
let besideWorker: PieceReads | undefined;

/**
 * A read of more than one call goes to the worker's reads where they run.
 * One call is made on the page whatever runs: a message to the worker and
 * back costs a small read more than it spares, and the engine's small reads
 * come one after another. Beside the worker the page keeps one call's bytes
 * in flight, so both together hold at most `bytesInFlight` and one call more.
 */
function reads(ranges: readonly (readonly [number, number])[]): PieceReads {
  const bytes = ranges.reduce((sum, [, length]) => sum + Math.max(0, length), 0);
  const oneCall = ranges.length <= bounds.rangesPerCall && bytes <= bounds.pieceBytes;
  const worker = bookReader();
  if (worker && !oneCall) return worker;
  if (worker) return (besideWorker ??= createPieceReads(askBookBytes, { ...bounds, bytesInFlight: bounds.pieceBytes }));
  return (pageReads ??= createPieceReads(askBookBytes, bounds));
}

/** Up to `length` bytes of a book file from `offset`; fewer at its end. */
export function readBookRange(path: string, offset: number, length: number, { signal }: ReadOptions = {}): Promise<ArrayBuffer> {
  const ranges = [[offset, Math.max(0, length)] as const];
  return reads(ranges)({ path, ranges, join: true }, undefined, signal);
}

/** Several ranges of a book file, each whole, their bytes one after another. */
export function readBookRanges(path: string, ranges: readonly (readonly [number, number])[], { signal }: ReadOptions = {}): Promise<ArrayBuffer> {
  return reads(ranges)({ path, ranges, join: true }, undefined, signal);
}

/**
 * Up to `length` bytes of a book file from `offset`, handed to `onPiece` one
 * call's answer at a time, in the file's order; resolves with how many came.
 */
export function readBookPieces(
  path: string,
  offset: number,
  length: number,
  onPiece: (piece: Uint8Array<ArrayBuffer>) => void,
  { signal }: ReadOptions = {},
): Promise<number> {
  const ranges = [[offset, Math.max(0, length)] as const];
  return reads(ranges)({ path, ranges }, onPiece, signal);
}

/**
 * The file's length as the host finds it. A book's record says how long its
 * document is, but a record synchronised from another device may describe
 * another copy, or nothing real: reading by ranges trusts only the file.
 */
export function bookFileSize(path: string): Promise<number> {
  return invoke<number>('book_file_size', { path });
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

/** The reader of a library book file of `size` bytes; the one who opens a book hands it to the engine. */
export function bookFileReader(path: string, size: number): BookFileReader {
  return {
    path,
    size,
    read: (offset, length, options) => readBookRange(path, offset, length, options),
    readRanges: (ranges, options) => readBookRanges(path, ranges, options),
    readPieces: (offset, length, onPiece, options) => readBookPieces(path, offset, length, onPiece, options),
  };
}

/** The reader of the file at `path`, with the file's length as the host finds it. */
export async function openBookFileReader(path: string): Promise<BookFileReader> {
  return bookFileReader(path, await bookFileSize(path));
}
