// A book the PDF engine reads in byte ranges through a reader handed in with
// it by whoever opens the book, as the engine itself takes a range transport
// from its viewer: the engine knows nothing of where the bytes come from (a
// library file of the host, on the store's bounded road) and the page holds no
// copy of the whole book.

export interface ReadOptions {
  /** No further call once it aborts, and the read rejects. */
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

export interface BookFileReader {
  /** Names the file: what the page keeps of its ranges for the next open goes by this and its size. */
  readonly path: string;
  /** The file's length as its reader found it, never as a book's record gives it. */
  readonly size: number;
  readonly read: ReadRange;
  readonly readRanges: ReadRanges;
  readonly readPieces: ReadPieces;
}

export type PdfSource = ArrayBuffer | BookFileReader;

export function isBookFileReader(source: PdfSource): source is BookFileReader {
  return typeof (source as Partial<BookFileReader>).read === 'function';
}
