// Finding a library book that holds the same document as a new import.
import { hashBookFile } from '../store/bookFiles';
import { bytesInHand, hasLocalContent } from '../store/localContent';
import { getBook } from '../store/storeClient';
import type { Book } from '../store/types';
import { sha256Hex } from '../core/sha256';

/** The hash of a library file, taken by the host: the file never crosses the bridge. */
export type HashBookFile = (path: string) => Promise<string>;

/** A book's content as the store holds it: a browser's listing leaves it there. */
export type ReadContent = (bookId: string) => Promise<ArrayBuffer | undefined>;

const hashInHost: HashBookFile = async (path) => (await hashBookFile(path)).sha256;
const readStored: ReadContent = async (bookId) => (await getBook(bookId))?.bytes;

async function contentHash(book: Book, hashFile: HashBookFile, readContent: ReadContent): Promise<string | undefined> {
  try {
    if (book.filePath) return await hashFile(book.filePath);
    const bytes = bytesInHand(book) ?? (await readContent(book.id));
    return bytes ? await sha256Hex(bytes) : undefined;
  } catch {
    // A book whose file cannot be read proves nothing about the new document.
    return undefined;
  }
}

/**
 * The first book, in list order, that holds these bytes: one with the same
 * hash, or one without a hash whose own content has the same size and hash.
 */
export async function findDuplicate(
  books: readonly Book[],
  sha256: string,
  size: number,
  hashFile: HashBookFile = hashInHost,
  readContent: ReadContent = readStored,
): Promise<Book | undefined> {
  for (const book of books) {
    if (book.sha256 === sha256) return book;
    if (book.sha256 || book.size !== size || !hasLocalContent(book)) continue;
    if ((await contentHash(book, hashFile, readContent)) === sha256) return book;
  }
  return undefined;
}
