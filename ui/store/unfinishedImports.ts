// A new book stored in several batches is unfinished until its last one (see
// `ImportBatch`). An import that never gets there (its page reloaded or its
// process ended, the app closed) leaves an unfinished book that no listing
// shows; the next page takes it away with its file. While an import runs its
// page holds a lock named after the book, so that another page of the same
// library (a second tab) leaves it alone.
import { isNativeHost } from '../host/platform';
import { removeBookFile } from './bookFiles';
import { discardUnfinishedBook, listUnfinishedBooks } from './storeClient';

const lockPrefix = 'tervalon-import:';

interface Locks {
  request<T>(name: string, work: () => Promise<T>): Promise<T>;
  query(): Promise<{ held?: { name?: string }[] }>;
}

function pageLocks(): Locks | null {
  const locks = (globalThis.navigator as { locks?: Locks } | undefined)?.locks;
  return locks && typeof locks.request === 'function' && typeof locks.query === 'function' ? locks : null;
}

/** Runs `work` (the batches of a new book) while this page holds the book's lock. */
export function holdingImport<T>(bookId: string, work: () => Promise<T>): Promise<T> {
  const locks = pageLocks();
  return locks ? locks.request(`${lockPrefix}${bookId}`, work) : work();
}

/**
 * Takes away every unfinished book that no page is storing, with its book
 * file. Without locks (no page but this one can share the library) every
 * unfinished book found is one whose page is gone, as long as this runs
 * before this page's own first import.
 */
export async function sweepUnfinishedImports(): Promise<string[]> {
  const found = await listUnfinishedBooks();
  if (found.length === 0) return [];
  // Asked after the marks were read: an import marks its book only once it holds the lock.
  const locks = pageLocks();
  const held = new Set(((await locks?.query())?.held ?? []).map((lock) => lock.name));
  const removed: string[] = [];
  for (const bookId of found) {
    if (held.has(`${lockPrefix}${bookId}`)) continue;
    const file = await discardUnfinishedBook(bookId);
    removed.push(bookId);
    if (file && isNativeHost()) await removeBookFile(file).catch(() => undefined);
  }
  return removed;
}
