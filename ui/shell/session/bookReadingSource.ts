// Where the reader reads a book from, found in one place for the reader's own
// open and for the library's top book read ahead, so that both read the book
// the same way.
import type { ReadingSource } from '../../documents/readingSource';
import { openBookFileReader, readBookFile } from '../../store/bookFiles';
import { bookContentOf, type ContentFields } from '../../store/localContent';
import { storedContentOf } from '../../store/storeClient';
import { blobReader, isStoredBlob, wholeContent } from '../../store/storedContent';
import type { Book } from '../../store/types';

/**
 * Where the reader reads `book` from; null for a book whose content is not on
 * this device. A PDF in the host's library is read in ranges, of the length
 * the host finds its file to have (a file gone fails here, with the
 * library's notice); an EPUB is read whole. The browser's library lists
 * books without their document: a listed one is read from the store, a PDF
 * by ranges.
 */
export async function readingSourceOf(book: Pick<Book, 'id' | 'format'> & ContentFields): Promise<ReadingSource | null> {
  const bookId = book.id;
  const content = bookContentOf(book);
  if (content.place === 'store') {
    const stored = await storedContentOf(bookId);
    if (!stored) return null;
    // A PDF is read by ranges from the store's blob, never whole: that read took seconds for a book of 160 MB.
    if (book.format === 'pdf' && isStoredBlob(stored)) return { kind: 'ranges', bookId, file: blobReader(`store:${bookId}`, stored) };
    return { kind: 'stored', bookId, bytes: await wholeContent(stored) };
  }
  if (content.place === 'bytes') return { kind: 'stored', bookId, bytes: content.bytes };
  if (content.place !== 'file') return null;
  if (book.format === 'pdf') return { kind: 'ranges', bookId, file: await openBookFileReader(content.filePath) };
  return { kind: 'file', bookId, bytes: await readBookFile(content.filePath) };
}
