// Books on their way into and out of the native store, which never holds
// book content: the content lives in the book file named by `filePath`.
import { writeBookFile } from './bookFiles';
import type { Book } from './types';

export type NativeBook = Omit<Book, 'bytes'>;

// Buffers read back from IndexedDB may come from another realm than the
// page's constructors, so no `instanceof` here.
function byteLength(bytes: unknown): number {
  const length = (bytes as { byteLength?: unknown } | null | undefined)?.byteLength;
  return typeof length === 'number' ? length : 0;
}

export async function prepareBookForNative(book: Book | NativeBook): Promise<NativeBook> {
  const copy: Partial<Book> = { ...book };
  delete copy.bytes;
  const bytes = (book as Partial<Book>).bytes;
  if (!book.filePath && bytes !== undefined && byteLength(bytes) > 0) {
    copy.filePath = await writeBookFile(crypto.randomUUID(), bytes);
  }
  return copy as NativeBook;
}

/** The book file that `prepareBookForNative` wrote for `original`, if it wrote one. */
export function fileWrittenFor(original: Book | NativeBook, prepared: NativeBook): string | undefined {
  return prepared.filePath && prepared.filePath !== original.filePath ? prepared.filePath : undefined;
}

export function withoutBytes(book: NativeBook | Book | null | undefined): Book | undefined {
  if (book === null || book === undefined) return undefined;
  return { ...book, bytes: new ArrayBuffer(0) };
}
