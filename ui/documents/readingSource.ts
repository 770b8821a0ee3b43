// Where the engines read a book from, as a door of its own: it loads none of
// the engines' code, so the library and the session may hold it.
import type { BookFileReader } from '../host/bookBytes/bookReads';

export type { BookFileReader, ReadRange, ReadRanges } from '../host/bookBytes/bookReads';

/** What the PDF engine opens: a buffer the page holds, or a book file read in ranges through its reader. */
export type PdfSource = ArrayBuffer | BookFileReader;

export function isBookFileReader(source: PdfSource): source is BookFileReader {
  return typeof (source as Partial<BookFileReader>).read === 'function';
}

/**
 * The content of the book a reader opens, found once when the book is opened:
 * a library file that the PDF engine reads in ranges through the reader handed
 * in with it, a library file read whole, or the bytes the store holds.
 */
export type ReadingSource =
  | { readonly kind: 'ranges'; readonly bookId: string; readonly file: BookFileReader }
  | { readonly kind: 'file'; readonly bookId: string; readonly bytes: ArrayBuffer }
  | { readonly kind: 'stored'; readonly bookId: string; readonly bytes: ArrayBuffer };

/** What the PDF engine opens of a reading source. */
export function pdfSourceOfReading(source: ReadingSource): PdfSource {
  return source.kind === 'ranges' ? source.file : source.bytes;
}

/** The whole content of a reading source; a file read in ranges is not held whole (an EPUB never is). */
export function wholeBytesOf(source: ReadingSource): ArrayBuffer | null {
  return source.kind === 'ranges' ? null : source.bytes;
}
