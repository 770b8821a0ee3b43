// Inside the host, a library left in the web view's IndexedDB by a browser
// build is moved into the native store once, then the browser copy is emptied.
import { removeBookFile } from './bookFiles';
import { openBrowserStore, requestResult, STORE_NAMES, type StoreName } from './browserDatabase';
import { invokeStorage } from './invokeStorage';
import { prepareBookForNative, type NativeBook } from './nativeBooks';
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

function closeWhenDone(db: IDBDatabase, tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => {
      db.close();
      resolve();
    };
    tx.onabort = () => {
      db.close();
      reject(tx.error ?? new DOMException('Transaction aborted', 'AbortError'));
    };
  });
}

export async function readBrowserLibrary(): Promise<BrowserLibrary> {
  const db = await openBrowserStore();
  let tx: IDBTransaction;
  try {
    tx = db.transaction([...STORE_NAMES], 'readonly');
  } catch (error) {
    db.close();
    throw error;
  }
  const done = closeWhenDone(db, tx);
  const all = (name: StoreName) => requestResult<unknown[]>(tx.objectStore(name).getAll());
  const lists = Promise.all([all('books'), all('nodes'), all('syncRecords'), all('meta')]);
  lists.catch(() => undefined);
  await done;
  const [books, nodes, syncRecords, meta] = await lists;
  return { books: books as Book[], nodes, syncRecords, meta: meta as MetaRow[] };
}

export async function clearBrowserLibrary(): Promise<void> {
  const db = await openBrowserStore();
  let tx: IDBTransaction;
  try {
    tx = db.transaction([...STORE_NAMES], 'readwrite');
  } catch (error) {
    db.close();
    throw error;
  }
  const done = closeWhenDone(db, tx);
  for (const name of STORE_NAMES) tx.objectStore(name).clear();
  await done;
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
      if (prepared.filePath && prepared.filePath !== book.filePath) written.push(prepared.filePath);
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
