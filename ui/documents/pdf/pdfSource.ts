// Where the engine takes a PDF's bytes from: a buffer the page holds (a plain
// browser, a package, a download), or a library file of the host, read in byte
// ranges as the engine asks for them. A scanned book of hundreds of megabytes
// then never crosses the bridge whole, and the page holds no copy of it.
import { PDFDataRangeTransport } from 'pdfjs-dist';
import { readBookRange, readBookRanges } from '../../store/bookFiles';
import { awaitingBookBytes } from './bookBytesAwaited';
import type { HeldRanges, RangePart } from './heldRanges';
import type { HostPdfFile } from './hostPdfFile';

/** `signal`: no further call once it aborts, and the read rejects. */
export type ReadRange = (path: string, offset: number, length: number, options?: { signal?: AbortSignal }) => Promise<ArrayBuffer>;
/** Each of [offset, length] whole, their bytes one after another. */
export type ReadRanges = (
  path: string,
  ranges: readonly (readonly [number, number])[],
  options?: { signal?: AbortSignal },
) => Promise<ArrayBuffer>;

/**
 * The engine's unit of reading. Each range costs one call through the bridge
 * (about 3.5 ms, and 1 ms per 12 KiB the bridge carries); the engine joins
 * neighbouring units into one request, so a picture of a scanned page arrives
 * in one piece. Kept small because the engine visits every page object of a
 * flat page tree on opening (to find the last page), one unit each, one after
 * the other: a scanned book of 120 pages costs 120 units at every open.
 */
export const rangeChunkBytes = 16 * 1024;

/**
 * The most read ahead of a request that follows on from the one before. The
 * engine asks for one unit at a time where it parses on through the file (a
 * classic cross-reference table of a million objects is 20 MB, 1,300 units one
 * after the other); reading further ahead each time the requests follow on,
 * doubling up to this, makes those a few dozen calls, while the scattered
 * requests of page objects stay one unit each.
 */
export const largestReadAhead = 1024 * 1024;

// The host answers at most 64 MiB a call; a larger request is read in pieces.
const largestRead = 16 * 1024 * 1024;

/**
 * Requests up to this size that the engine makes together go in one call.
 * On opening, the engine asks for every page object of a flat page tree at
 * once: 120 calls for a scanned book of 120 pages took 0.2-0.3 s, the page's
 * thread busy with them throughout, where one call takes a few milliseconds.
 */
export const largestJoinedRead = 1024 * 1024;

/**
 * The pieces of one large range that the page waits for at once. A content
 * stream of 300 MB asked for whole had every piece asked for at once and held
 * twice in the page (the pieces, then the joined bytes); the host answers them
 * a few at a time anyway. Each piece is now put in place as it comes.
 */
export const piecesInFlight = 2;

/** A read that fails is tried once more, unless the reading has stopped meanwhile. */
function onceMore<T>(attempt: () => Promise<T>, stopped: () => boolean): Promise<T> {
  return attempt().catch((error: unknown) => {
    if (stopped()) throw error;
    return attempt();
  });
}

/**
 * The bytes from `begin` up to `end`, exactly; a file shorter than its record
 * says is an error. No further piece is asked for once `stopped` holds (the
 * document was let go): the bytes would go unused. A range larger than
 * `pieceBytes` is read in pieces of that size.
 */
export async function readExactRange(
  read: ReadRange,
  path: string,
  begin: number,
  end: number,
  stopped: () => boolean = () => false,
  pieceBytes = largestRead,
  signal?: AbortSignal,
): Promise<Uint8Array> {
  const ended = () => new Error(`The book file ended before byte ${end}`);
  if (end - begin <= pieceBytes) {
    const bytes = await onceMore(() => read(path, begin, end - begin, { signal }), stopped);
    if (bytes.byteLength !== end - begin) throw ended();
    return new Uint8Array(bytes);
  }
  const joined = new Uint8Array(end - begin);
  let next = begin;
  const readPieces = async () => {
    while (next < end) {
      if (stopped()) throw new Error('The read of the book file was stopped');
      const offset = next;
      const length = Math.min(pieceBytes, end - offset);
      next += length;
      const piece = await onceMore(() => read(path, offset, length, { signal }), stopped);
      if (piece.byteLength !== length) throw ended();
      joined.set(new Uint8Array(piece), offset - begin);
    }
  };
  await Promise.all(Array.from({ length: piecesInFlight }, readPieces));
  return joined;
}

/** A run of the file to read, with what waits for its bytes. */
interface WaitingRead {
  begin: number;
  end: number;
  resolve: (bytes: Uint8Array) => void;
  reject: (error: unknown) => void;
}

/**
 * Answers the engine's range requests from a host book file. A read that
 * fails is tried once more (the disk or the bridge may stall once); a second
 * failure goes to `onFailure`, as the engine itself would wait for ever.
 * Given `held`, the units it holds answer without a read, and what is read
 * is kept there for the next open of the same file.
 */
export class BookFileRangeTransport extends PDFDataRangeTransport {
  #aborted = false;
  // Ends the calls of reads under way at once: a large range goes in many calls.
  readonly #stop = new AbortController();
  #failed = false;
  // Where the last read ended, and how far the next one that starts there reads ahead.
  #lastEnd = -1;
  #ahead = 0;
  // Small reads of this turn of the page's thread, read together at the next.
  #waiting: WaitingRead[] = [];

  constructor(
    private readonly file: HostPdfFile,
    private readonly onFailure: (error: unknown) => void,
    private readonly read: ReadRange = readBookRange,
    private readonly readMany: ReadRanges = readBookRanges,
    private readonly held?: HeldRanges,
  ) {
    super(file.size, null);
  }

  override requestDataRange(begin: number, end: number): void {
    const asked = this.#partsOf(begin, end);
    if (asked.every((part) => part.bytes)) {
      // Held whole: the engine's next request that follows on reads ahead as if this one had been read.
      this.#lastEnd = end;
      void this.#answer(begin, asked);
      return;
    }
    // The engine's requests end on a unit or at the file's end, and so does the read ahead; the engine takes the extra units as read.
    this.#ahead = begin === this.#lastEnd ? Math.min(largestReadAhead, Math.max(rangeChunkBytes, this.#ahead * 2)) : 0;
    const to = Math.min(this.file.size, end + this.#ahead);
    this.#lastEnd = to;
    void this.#answer(begin, to === end ? asked : this.#partsOf(begin, to));
  }

  #partsOf(begin: number, end: number): RangePart[] {
    return this.held ? this.held.parts(this.file, begin, end) : [{ begin, end }];
  }

  /** Reads what of `parts` is not held, then hands the engine the bytes from `begin` in one piece. */
  async #answer(begin: number, parts: RangePart[]): Promise<void> {
    let pieces: Uint8Array[];
    const read = parts.some((part) => !part.bytes) ? awaitingBookBytes() : () => {};
    try {
      pieces = await Promise.all(parts.map((part) => part.bytes ?? this.#readRun(part.begin, part.end)));
      read();
    } catch (error) {
      read();
      if (!this.#aborted && !this.#failed) {
        this.#failed = true;
        this.onFailure(error);
      }
      return;
    }
    if (this.#aborted) return;
    if (pieces.length === 1 && !parts[0]!.bytes) {
      this.onDataRange(begin, pieces[0]!);
      return;
    }
    const joined = new Uint8Array(parts.at(-1)!.end - begin);
    pieces.forEach((piece, index) => joined.set(piece, parts[index]!.begin - begin));
    this.onDataRange(begin, joined);
  }

  /** The bytes of [begin, end), read alone when large, else with the other small reads of this moment in one call. */
  async #readRun(begin: number, end: number): Promise<Uint8Array> {
    const bytes =
      end - begin > largestJoinedRead
        ? await readExactRange(this.read, this.file.path, begin, end, () => this.#aborted, largestRead, this.#stop.signal)
        : await new Promise<Uint8Array>((resolve, reject) => {
            // The engine's requests of one moment reach the page as messages one after another, each a task of its own.
            if (this.#waiting.length === 0) setTimeout(() => this.#readWaiting(), 0);
            this.#waiting.push({ begin, end, resolve, reject });
          });
    this.held?.keep(this.file, begin, bytes);
    return bytes;
  }

  #readWaiting(): void {
    const waiting = this.#waiting;
    this.#waiting = [];
    for (let first = 0; first < waiting.length; ) {
      let last = first + 1;
      let bytes = waiting[first]!.end - waiting[first]!.begin;
      while (last < waiting.length && bytes + waiting[last]!.end - waiting[last]!.begin <= largestRead) {
        bytes += waiting[last]!.end - waiting[last]!.begin;
        last += 1;
      }
      const group = waiting.slice(first, last);
      this.#readAll(group.map(({ begin, end }) => [begin, end])).then(
        (pieces) => group.forEach((read, index) => read.resolve(pieces[index]!)),
        (error: unknown) => group.forEach((read) => read.reject(error)),
      );
      first = last;
    }
  }

  async #readAll(ranges: [number, number][]): Promise<Uint8Array[]> {
    const { path } = this.file;
    const stopped = () => this.#aborted;
    const signal = this.#stop.signal;
    if (ranges.length === 1) return [await readExactRange(this.read, path, ranges[0]![0], ranges[0]![1], stopped, largestRead, signal)];
    const asked = ranges.map(([begin, end]) => [begin, end - begin] as const);
    const joined = await onceMore(() => this.readMany(path, asked, { signal }), stopped);
    const length = ranges.reduce((sum, [begin, end]) => sum + end - begin, 0);
    if (joined.byteLength !== length) throw new Error(`The book file gave ${joined.byteLength} bytes for ${length}`);
    let at = 0;
    return ranges.map(([begin, end]) => {
      const piece = new Uint8Array(joined, at, end - begin);
      at += end - begin;
      return piece;
    });
  }

  override abort(): void {
    this.#aborted = true;
    this.#stop.abort(new Error('The document let go of its book file'));
  }
}
