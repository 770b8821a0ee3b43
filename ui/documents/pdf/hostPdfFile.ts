// Which books the PDF engine reads from the host's library file in ranges
// rather than from bytes the page holds. Kept apart from the range transport
// so that opening a book's record loads none of the engine's code.
import { isArrayBuffer } from '../../store/bookFiles';

/** A book file of the host's library: its path relative to the data folder and its size. */
export interface HostPdfFile {
  readonly path: string;
  readonly size: number;
}

export type PdfSource = ArrayBuffer | HostPdfFile;

interface StoredBook {
  bytes?: ArrayBuffer;
  filePath?: string | null;
  size?: number;
}

/**
 * Where the reader opens a book from: the bytes it holds, else its library
 * file in ranges, when the record gives the file's size (every record the
 * import or a download writes does).
 */
export function hostPdfFileOf(book: StoredBook): HostPdfFile | null {
  if ((book.bytes?.byteLength ?? 0) > 0 || !book.filePath) return null;
  const size = book.size ?? 0;
  return Number.isSafeInteger(size) && size > 0 ? { path: book.filePath, size } : null;
}

export function isHostPdfFile(source: PdfSource): source is HostPdfFile {
  return !isArrayBuffer(source);
}
