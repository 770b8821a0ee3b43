// Inside the host, a library left in the web view's IndexedDB by a browser
// build is moved into the native store once, then the browser copy is emptied.
import { removeBookFile } from './bookFiles';
import {
  BYTES_STORE,
  notedOrTransaction,
  requestResult,
  runTransaction,
  STORE_NAMES,
  transactionAborted,
  type StoreName,
} from './browserDatabase';
import { invokeStorage } from './invokeStorage';
import { fileWrittenFor, prepareBookForNative, type NativeBook } from './nativeBooks';
import type { Book, MetaRow } from './types';

export interface BrowserLibrary {
  books: Book[];
  nodes: unknown[];
  syncRecords: unknown[];
  meta: MetaRow[];
}

export type LibraryReader = () => Promise<BrowserLibrary>;
export type LibraryCleaner = () => Promise<void>;

let memo: Promise<void> | undefined;

/** The whole library, each book with its content as the move writes it to a file. */
export function readBrowserLibrary(): Promise<BrowserLibrary> {
  return runTransaction(
    { stores: [...STORE_NAMES, BYTES_STORE], mode: 'readonly', failure: notedOrTransaction(transactionAborted) },
    async (tx) => {
      const all = (name: StoreName) => requestResult<unknown[]>(tx.objectStore(name).getAll());
      const content = tx.objectStore(BYTES_STORE);
      const [[books, nodes, syncRecords, meta], ids, bytes] = await Promise.all([
        Promise.all(STORE_NAMES.map(all)),
        requestResult(content.getAllKeys()),
        requestResult<ArrayBuffer[]>(content.getAll()),
      ]);
      const held = new Map(ids.map((id, index) => [id, bytes[index]!]));
      const withBytes = (books as Omit<Book, 'bytes'>[]).map((book) => ({ ...book, bytes: held.get(book.id) ?? new ArrayBuffer(0) }));
      return { books: withBytes, nodes, syncRecords, meta: meta as MetaRow[] };
    },
  );
}

export function clearBrowserLibrary(): Promise<void> {
  return runTransaction(
    { stores: [...STORE_NAMES, BYTES_STORE], mode: 'readwrite', failure: notedOrTransaction(transactionAborted) },
    async (tx) => {
      for (const name of [...STORE_NAMES, BYTES_STORE]) tx.objectStore(name).clear();
    },
  );
}

async function moveBrowserLibrary(reader: LibraryReader, cleaner: LibraryCleaner): Promise<void> {
  const marker = await invokeStorage<MetaRow | null>('get', { table: 'meta', id: 'indexeddb-migrated' });
  if (marker !== null && marker !== undefined) {
    await cleaner();
    return;
  }
  const library = await reader();
  // Files written for a move that does not land are named by no record; a
  // retried move writes new ones, so these must not pile up.
  const written: string[] = [];
  try {
    const books: NativeBook[] = [];
    for (const book of library.books) {
      const prepared = await prepareBookForNative(book);
      const file = fileWrittenFor(book, prepared);
      if (file) written.push(file);
      books.push(prepared);
    }
    await invokeStorage('migrate', {
      books,
      nodes: library.nodes,
      syncRecords: library.syncRecords,
      meta: library.meta,
    });
  } catch (error) {
    await Promise.all(written.map((path) => removeBookFile(path).catch(() => undefined)));
    throw error;
  }
  await cleaner();
}

export function migrateBrowserLibraryOnce(reader: LibraryReader, cleaner: LibraryCleaner): Promise<void> {
  if (memo === undefined) {
    const run: Promise<void> = moveBrowserLibrary(reader, cleaner).catch((error: unknown) => {
      if (memo === run) memo = undefined;
      throw error;
    });
    memo = run;
  }
  return memo;
}

export function ensureMigrated(): Promise<void> {
  return migrateBrowserLibraryOnce(readBrowserLibrary, clearBrowserLibrary);
}
