// Which books the PDF engine reads from the host's library file in ranges
// rather than from bytes the page holds. Kept apart from the range transport
// so that opening a book's record loads none of the engine's code.
import { bookFileSize, isArrayBuffer } from '../../store/bookFiles';

/** A book file of the host's library: its path relative to the data folder and its size. */
export interface HostPdfFile {
  readonly path: string;
  readonly size: number;
}

export type PdfSource = ArrayBuffer | HostPdfFile;

interface StoredBook {
  bytes?: ArrayBuffer;
  filePath?: string | null;
}

/** The library file the reader reads in ranges: a book whose content the page does not hold. */
export function hostPdfPathOf(book: StoredBook): string | null {
  if ((book.bytes?.byteLength ?? 0) > 0 || !book.filePath) return null;
  return book.filePath;
}

/** The file at `path` with its length as the host finds it, never as a book's record gives it. */
export async function hostPdfFileAt(path: string): Promise<HostPdfFile> {
  return { path, size: await bookFileSize(path) };
}

/** Where the reader opens a book from: the bytes it holds, else its library file; none for neither. */
export async function pdfSourceOf(book: StoredBook): Promise<PdfSource | null> {
  const path = hostPdfPathOf(book);
  if (path) return hostPdfFileAt(path);
  return book.bytes && book.bytes.byteLength > 0 ? book.bytes : null;
}

export function isHostPdfFile(source: PdfSource): source is HostPdfFile {
  return !isArrayBuffer(source);
}
