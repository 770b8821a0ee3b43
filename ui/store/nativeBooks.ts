// Books on their way into and out of the native store, which never holds
// book content: the content lives in the book file named by `filePath`.
import { writeBookFile } from './bookFiles';
import { bookContentOf } from './localContent';
import type { Book } from './types';

export type NativeBook = Omit<Book, 'bytes'>;

export async function prepareBookForNative(book: Book | NativeBook): Promise<NativeBook> {
  const copy: Partial<Book> = { ...book };
  delete copy.bytes;
  const content = bookContentOf(book);
  // A book with a file of its own keeps it; bytes in hand get one.
  if (!book.filePath && content.place === 'bytes') copy.filePath = await writeBookFile(crypto.randomUUID(), content.bytes);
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
