// Whether this device holds a book's content, whichever way the book came.
import type { Book } from './types';

/** Bytes in hand, a book file, or content a browser's listing left in the store. */
export function hasLocalContent(book: Pick<Book, 'bytes' | 'filePath' | 'hasContent'>): boolean {
  return (book.bytes?.byteLength ?? 0) > 0 || Boolean(book.filePath) || book.hasContent === true;
}
