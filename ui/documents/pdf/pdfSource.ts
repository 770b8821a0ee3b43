// Where the engine takes a PDF's bytes from: a buffer the page holds (a plain
// browser, a package, a download), or a book file read in byte ranges as the
// engine asks for them, through the reader its opener handed in. A scanned
// book of hundreds of megabytes then never crosses the bridge whole, and the
// page holds no copy of it. The reader cuts each read into the calls its road
// takes and bounds the bytes in flight; this joins and reads ahead of the
// engine's requests, and ends its reads with the document.
import { PDFDataRangeTransport } from 'pdfjs-dist';
import type { BookFileReader, ReadRange } from '../readingSource';
import type { HeldRanges, RangePart } from './heldRanges';

/**
 * The engine's unit of reading. The engine joins neighbouring units into one
 * request, so a picture of a scanned page arrives in one piece; it visits
 * every page object of a flat page tree on opening (to find the last page),
 * one unit each, one after the other, so a scanned book of 120 pages costs
 * 120 units at every open, and a larger unit costs each of them more bytes.
 * On the loopback road, page 1 of a 1,000-page PDF showed again in the same
 * time within the noise at 4, 16 and 64 KiB (medians of 5 opens: 719-755,
 * 680-776 and 704-781 ms): the unit is not what that open waits on.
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

/**
 * Requests up to this size that the engine makes together are read together,
 * and answered together. On opening, the engine asks for every page object of
 * a flat page tree at once: 120 reads for a scanned book of 120 pages took
 * 0.2-0.3 s, the page's thread busy with them throughout, where one takes a
 * few milliseconds. A larger request is read alone.
 */
export const largestJoinedRead = 1024 * 1024;

/**
 * A range the engine asks for that is longer than this goes to it piece by
 * piece as the pieces come, never joined in the page: the first page of a
 * 300 MB book asked for one range of 286 MiB, and making and filling that
 * buffer held the page's thread for up to a second, every other call of the
 * page waiting. (The engine, as the build adapts it, takes a range in pieces
 * and puts each into its own copy of the document.)
 */
export const largestJoinedAnswer = 4 * 1024 * 1024;

/** A read that fails is tried once more, unless the reading has stopped meanwhile. */
function onceMore<T>(attempt: () => Promise<T>, stopped: () => boolean): Promise<T> {
  return attempt().catch((error: unknown) => {
    if (stopped()) throw error;
    return attempt();
  });
}

/**
 * The bytes from `begin` up to `end`, exactly, in one read (the reader cuts
 * it into calls and puts them in place as they come); a file shorter than its
 * record says is an error. A failed read is tried once more unless `stopped`
 * holds (the document was let go).
 */
export async function readExactRange(
  read: ReadRange,
  begin: number,
  end: number,
  stopped: () => boolean = () => false,
  signal?: AbortSignal,
): Promise<Uint8Array> {
  const bytes = await onceMore(() => read(begin, end - begin, { signal }), stopped);
  if (bytes.byteLength !== end - begin) throw new Error(`The book file ended before byte ${end}`);
  return new Uint8Array(bytes);
}

/** A run of the file to read, with what waits for its bytes. */
interface WaitingRead {
  begin: number;
  end: number;
  resolve: (bytes: Uint8Array) => void;
  reject: (error: unknown) => void;
}

/**
 * Answers the engine's range requests from a book file through its reader. A
 * read that fails is tried once more (the disk or the bridge may stall once);
 * a second failure goes to `onFailure`, as the engine itself would wait for
 * ever. Given `held`, the units it holds answer without a read, and what is
 * read is kept there for the next open of the same file.
 */
export class BookFileRangeTransport extends PDFDataRangeTransport {
  #aborted = false;
  // Ends the calls of reads under way at once: the reader makes a large range many calls.
  readonly #stop = new AbortController();
  #failed = false;
  // Where the last read ended, and how far the next one that starts there reads ahead.
  #lastEnd = -1;
  #ahead = 0;
  // Small reads of this turn of the page's thread, read together at the next.
  #waiting: WaitingRead[] = [];

  constructor(
    private readonly file: BookFileReader,
    private readonly onFailure: (error: unknown) => void,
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
    // A range answered in pieces ends where the engine's does: it takes no piece past its end.
    const to = end + this.#ahead - begin > largestJoinedAnswer ? end : Math.min(this.file.size, end + this.#ahead);
    this.#lastEnd = to;
    void this.#answer(begin, to === end ? asked : this.#partsOf(begin, to));
  }

  #partsOf(begin: number, end: number): RangePart[] {
    return this.held ? this.held.parts(this.file, begin, end) : [{ begin, end }];
  }

  /** Reads what of `parts` is not held, then hands the engine the bytes from `begin`: in one piece, or a long range in pieces as they come. */
  async #answer(begin: number, parts: RangePart[]): Promise<void> {
    try {
      if (parts.at(-1)!.end - begin > largestJoinedAnswer) await this.#answerInPieces(begin, parts);
      else await this.#answerWhole(begin, parts);
    } catch (error) {
      if (!this.#aborted && !this.#failed) {
        this.#failed = true;
        this.onFailure(error);
      }
    }
  }

  async #answerWhole(begin: number, parts: RangePart[]): Promise<void> {
    const pieces = await Promise.all(parts.map((part) => part.bytes ?? this.#readRun(part.begin, part.end)));
    if (this.#aborted) return;
    if (pieces.length === 1 && !parts[0]!.bytes) {
      this.onDataRange(begin, pieces[0]!);
      return;
    }
    const joined = new Uint8Array(parts.at(-1)!.end - begin);
    pieces.forEach((piece, index) => joined.set(piece, parts[index]!.begin - begin));
    this.onDataRange(begin, joined);
  }

  /**
   * Each part in order, a part not held read in the reader's pieces: a failed
   * read is tried once more from the byte it stopped at, as the engine has the
   * pieces before it. Too long to keep for the next open.
   */
  async #answerInPieces(begin: number, parts: RangePart[]): Promise<void> {
    const handOn = (piece: Uint8Array) => {
      if (!this.#aborted) this.onDataRange(begin, piece);
    };
    for (const part of parts) {
      if (this.#aborted) return;
      if (part.bytes) {
        handOn(part.bytes.slice());
        continue;
      }
      let at = part.begin;
      await onceMore(
        () =>
          this.file.readPieces(at, part.end - at, (piece) => {
            at += piece.byteLength;
            handOn(piece);
          }, { signal: this.#stop.signal }),
        () => this.#aborted,
      );
      if (at !== part.end) throw new Error(`The book file ended before byte ${part.end}`);
    }
  }

  /** The bytes of [begin, end), read alone when large, else with the other small reads of this moment in one call. */
  async #readRun(begin: number, end: number): Promise<Uint8Array> {
    const bytes =
      end - begin > largestJoinedRead
        ? await readExactRange(this.file.read, begin, end, () => this.#aborted, this.#stop.signal)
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
      while (last < waiting.length && bytes + waiting[last]!.end - waiting[last]!.begin <= largestJoinedRead) {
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
    const stopped = () => this.#aborted;
    const signal = this.#stop.signal;
    if (ranges.length === 1) return [await readExactRange(this.file.read, ranges[0]![0], ranges[0]![1], stopped, signal)];
    const asked = ranges.map(([begin, end]) => [begin, end - begin] as const);
    const joined = await onceMore(() => this.file.readRanges(asked, { signal }), stopped);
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
