// Where a book's content is on this device, whichever way the book came. A
// record is handed out with empty bytes when its content lies elsewhere: the
// host's library file, or the browser's content store that a listing leaves
// unread. This is the one place that reads that rule.
import type { Book } from './types';

export type BookContent =
  /** The record at hand carries the content. */
  | { readonly place: 'bytes'; readonly bytes: ArrayBuffer }
  /** A library file of the host, named relative to the data folder. */
  | { readonly place: 'file'; readonly filePath: string }
  /** The browser's content store, which a listing leaves unread. */
  | { readonly place: 'store' }
  /** Not on this device (a cloud book). */
  | { readonly place: 'none' };

export type ContentFields = Partial<Pick<Book, 'bytes' | 'filePath'>> & { hasContent?: boolean };

export function bookContentOf(book: ContentFields): BookContent {
  // A buffer read back from IndexedDB may come from another realm: no `instanceof`.
  const { bytes } = book;
  if (bytes && bytes.byteLength > 0) return { place: 'bytes', bytes };
  if (book.filePath) return { place: 'file', filePath: book.filePath };
  if (book.hasContent === true) return { place: 'store' };
  return { place: 'none' };
}

/** The content the record carries, or null when it lies elsewhere. */
export function bytesInHand(book: ContentFields): ArrayBuffer | null {
  const content = bookContentOf(book);
  return content.place === 'bytes' ? content.bytes : null;
}

/** Bytes in hand, a book file, or content a browser's listing left in the store. */
export function hasLocalContent(book: ContentFields): boolean {
  return bookContentOf(book).place !== 'none';
}

/**
 * `book` as the library's list keeps it: the content it carries left to the
 * store, as a listing leaves it, so that the list does not hold a whole book
 * once it is closed (the list outlives the reader).
 */
export function listedRecord(book: Book): Book {
  return bytesInHand(book) ? { ...book, bytes: new ArrayBuffer(0), hasContent: true } : book;
}
