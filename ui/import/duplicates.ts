// Finding a library book that holds the same document as a new import.
import { hashBookFile } from '../store/bookFiles';
import type { Book } from '../store/types';
import { sha256Hex } from '../core/sha256';

/** The hash of a library file, taken by the host: the file never crosses the bridge. */
export type HashBookFile = (path: string) => Promise<string>;

const hashInHost: HashBookFile = async (path) => (await hashBookFile(path)).sha256;

function hasLocalContent(book: Book): boolean {
  return (book.bytes?.byteLength ?? 0) > 0 || Boolean(book.filePath);
}

async function contentHash(book: Book, hashFile: HashBookFile): Promise<string | undefined> {
  try {
    return book.filePath ? await hashFile(book.filePath) : await sha256Hex(book.bytes);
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
): Promise<Book | undefined> {
  for (const book of books) {
    if (book.sha256 === sha256) return book;
    if (book.sha256 || book.size !== size || !hasLocalContent(book)) continue;
    if ((await contentHash(book, hashFile)) === sha256) return book;
  }
  return undefined;
}
