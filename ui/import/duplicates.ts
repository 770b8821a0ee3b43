// Finding a library book that holds the same document as a new import.
import { readBookFile } from '../store/bookFiles';
import type { Book } from '../store/types';
import { sha256Hex } from './encodings';

export type ReadBookFile = (path: string) => Promise<ArrayBuffer>;

function hasLocalContent(book: Book): boolean {
  return (book.bytes?.byteLength ?? 0) > 0 || Boolean(book.filePath);
}

async function contentHash(book: Book, readFile: ReadBookFile): Promise<string | undefined> {
  try {
    return await sha256Hex(book.filePath ? await readFile(book.filePath) : book.bytes);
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
  readFile: ReadBookFile = readBookFile,
): Promise<Book | undefined> {
  for (const book of books) {
    if (book.sha256 === sha256) return book;
    if (book.sha256 || book.size !== size || !hasLocalContent(book)) continue;
    if ((await contentHash(book, readFile)) === sha256) return book;
  }
  return undefined;
}
