// Inside the host, a library left in the web view's IndexedDB by a browser
// build is moved into the native store once, then the browser copy is emptied.
import { type StoredContent, wholeContent } from './storedContent';
import { removeBookFile } from './bookFiles';
import { BROWSER_DB_NAME, BYTES_STORE, requestResult, STORE_NAMES, transactionAborted, type StoreName } from './browserDatabase';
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

/**
 * The browser library's database as a browser build left it, opened without
 * asking for a version: the host uses none of it, so it never creates the
 * database nor upgrades it (an older browser build would then refuse it).
 * Null when there is none.
 */
function openLeftDatabase(): Promise<IDBDatabase | null> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(BROWSER_DB_NAME);
    let absent = false;
    // Only a database that does not exist is upgraded by an open without a version: it is not made.
    request.onupgradeneeded = () => {
      absent = true;
      request.transaction!.abort();
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = (event) => {
      if (!absent) return reject(request.error);
      event.preventDefault();
      resolve(null);
    };
  });
}

/** Runs `body` over the stores of the library that the database holds, then lets the database go. */
async function withLeftStores<T>(mode: IDBTransactionMode, none: T, body: (tx: IDBTransaction, stores: StoreName[]) => Promise<T>): Promise<T> {
  const db = await openLeftDatabase();
  if (!db) return none;
  try {
    const stores = ([...STORE_NAMES, BYTES_STORE] as StoreName[]).filter((name) => db.objectStoreNames.contains(name));
    if (stores.length === 0) return none;
    const tx = db.transaction(stores, mode);
    return await new Promise<T>((resolve, reject) => {
      let value: T;
      tx.oncomplete = () => resolve(value);
      tx.onabort = () => reject(tx.error ?? transactionAborted());
      body(tx, stores).then(
        (result) => (value = result),
        (error: unknown) => {
          reject(error);
          try {
            tx.abort();
          } catch {
            // Already aborting.
          }
        },
      );
    });
  } finally {
    db.close();
  }
}

/** The whole library, each book with its content as the move writes it to a file. */
export async function readBrowserLibrary(): Promise<BrowserLibrary> {
  const nothing = { books: [], nodes: [], syncRecords: [], meta: [] };
  // A blob's bytes are read once the transaction is done: it ends with its last request.
  const left = await withLeftStores('readonly', nothing, async (tx, stores) => {
    const all = (name: StoreName) =>
      stores.includes(name) ? requestResult<unknown[]>(tx.objectStore(name).getAll()) : Promise.resolve([] as unknown[]);
    // Older libraries keep each book's content in its record; newer ones in a store of its own.
    const content = stores.includes(BYTES_STORE) ? tx.objectStore(BYTES_STORE) : null;
    const [[books, nodes, syncRecords, meta], ids, bytes] = await Promise.all([
      Promise.all(STORE_NAMES.map(all)),
      content ? requestResult(content.getAllKeys()) : Promise.resolve([] as IDBValidKey[]),
      content ? requestResult<StoredContent[]>(content.getAll()) : Promise.resolve([] as StoredContent[]),
    ]);
    const held = new Map(ids.map((id, index) => [id, bytes[index]!]));
    const withContent = (books as (Omit<Book, 'bytes'> & { bytes?: ArrayBuffer })[]).map((book) => ({
      ...book,
      bytes: held.get(book.id) ?? book.bytes ?? new ArrayBuffer(0),
    }));
    return { books: withContent, nodes, syncRecords, meta: meta as MetaRow[] };
  });
  const books = await Promise.all(left.books.map(async (book) => ({ ...book, bytes: await wholeContent(book.bytes) })));
  return { ...left, books };
}

export function clearBrowserLibrary(): Promise<void> {
  return withLeftStores('readwrite', undefined, async (tx, stores) => {
    for (const name of stores) tx.objectStore(name).clear();
  });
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
