// The browser's copy of the library: IndexedDB database `tervalon-local`.

export const BROWSER_DB_NAME = 'tervalon-local';
export const BROWSER_DB_VERSION = 4;

export type StoreName = 'books' | 'nodes' | 'syncRecords' | 'meta' | 'bookBytes';
/** The library's records; a book's content lies apart from them in `bookBytes`. */
export const STORE_NAMES: readonly StoreName[] = ['books', 'nodes', 'syncRecords', 'meta'];
/**
 * Each book's content under the book's id, so that listing the library or
 * saving a reading position reads and writes a book's record without it.
 */
export const BYTES_STORE = 'bookBytes' satisfies StoreName;

/**
 * Libraries written before the content had a store of its own hold it in the
 * book records: it moves over in the upgrade's own transaction, so an upgrade
 * that fails leaves the library as it was.
 */
function moveContentOut(books: IDBObjectStore, content: IDBObjectStore): void {
  const walk = books.openCursor();
  walk.onsuccess = () => {
    const at = walk.result;
    if (!at) return;
    const { bytes, ...record } = at.value as { id: string; bytes?: unknown };
    if (bytes !== undefined) {
      // Whatever the record held moves, unless it is plainly empty.
      const empty = bytes === null || (bytes as { byteLength?: unknown }).byteLength === 0;
      if (!empty) content.put(bytes, record.id);
      at.update(record);
    }
    at.continue();
  };
}

function upgrade(db: IDBDatabase, tx: IDBTransaction): void {
  // Stores are only ever added: records written by an older version stay as they are.
  const has = (name: StoreName) => db.objectStoreNames.contains(name);
  const hadBooks = has('books');
  if (!hadBooks) db.createObjectStore('books', { keyPath: 'id' });
  if (!has('nodes')) {
    db.createObjectStore('nodes', { keyPath: 'id' }).createIndex('bookId', 'bookId', { unique: false });
  }
  if (!has('syncRecords')) db.createObjectStore('syncRecords', { keyPath: 'key' });
  if (!has('meta')) db.createObjectStore('meta', { keyPath: 'key' });
  if (!has(BYTES_STORE)) {
    const content = db.createObjectStore(BYTES_STORE);
    if (hadBooks) moveContentOut(tx.objectStore('books'), content);
  }
}

export function openBrowserStore(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(BROWSER_DB_NAME, BROWSER_DB_VERSION);
    request.onupgradeneeded = () => upgrade(request.result, request.transaction!);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

// The page keeps one connection per database factory (a test swaps the
// factory for a fresh library): opening one costs more than most transactions.
// It is let go when the browser closes it or a newer version of the page
// asks for the database, and opened again on the next use.
const connections = new WeakMap<IDBFactory, Promise<IDBDatabase>>();

function forget(factory: IDBFactory, opening: Promise<IDBDatabase>): void {
  if (connections.get(factory) === opening) connections.delete(factory);
}

export function browserConnection(): Promise<IDBDatabase> {
  const factory = indexedDB;
  const held = connections.get(factory);
  if (held) return held;
  const opening = openBrowserStore().then((db) => {
    db.onversionchange = () => {
      forget(factory, opening);
      db.close();
    };
    db.onclose = () => forget(factory, opening);
    return db;
  });
  opening.catch(() => forget(factory, opening));
  connections.set(factory, opening);
  return opening;
}

/** A transaction on the page's connection; a connection closed under it is opened again once. */
export async function openTransaction(stores: StoreName | readonly StoreName[], mode: IDBTransactionMode): Promise<IDBTransaction> {
  const names = typeof stores === 'string' ? stores : [...stores];
  const opening = browserConnection();
  const db = await opening;
  try {
    return db.transaction(names, mode);
  } catch (error) {
    if (!(error instanceof DOMException && error.name === 'InvalidStateError')) throw error;
    forget(indexedDB, opening);
    return (await browserConnection()).transaction(names, mode);
  }
}

/** A request's result as a promise; awaiting it keeps its transaction alive. */
export function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

export const transactionAborted = () => new DOMException('Transaction aborted', 'AbortError');

function transactionError(tx: IDBTransaction): Error {
  return tx.error ?? transactionAborted();
}

export async function runStoreRequest<T>(
  storeName: StoreName,
  mode: IDBTransactionMode,
  build: (store: IDBObjectStore) => IDBRequest<T>,
): Promise<T> {
  const tx = await openTransaction(storeName, mode);
  return new Promise<T>((resolve, reject) => {
    try {
      const request = build(tx.objectStore(storeName));
      tx.oncomplete = () => resolve(request.result);
      tx.onabort = () => reject(transactionError(tx));
    } catch (error) {
      reject(error);
    }
  });
}

export interface TransactionOptions {
  stores: readonly StoreName[];
  mode: IDBTransactionMode;
  /** The rejection when the transaction aborts, given the error the body noted (if any). */
  failure: (noted: unknown, txError: DOMException | null) => unknown;
}

/**
 * Runs `body` as one transaction and settles once the transaction has
 * completed (with the body's value) or aborted. A body that throws aborts the
 * whole transaction, so nothing it wrote remains.
 */
export async function runTransaction<T>(
  options: TransactionOptions,
  body: (tx: IDBTransaction) => Promise<T>,
): Promise<T> {
  const tx = await openTransaction(options.stores, options.mode);
  return new Promise<T>((resolve, reject) => {
    let noted: unknown;
    let value: T;
    tx.oncomplete = () => resolve(value);
    tx.onabort = () => reject(options.failure(noted, tx.error));
    body(tx).then(
      (result) => {
        value = result;
      },
      (error: unknown) => {
        noted ??= error;
        try {
          tx.abort();
        } catch {
          // Already aborting because a request failed.
        }
      },
    );
  });
}

/** The common rejection: the noted error, else the transaction's, else the operation's own. */
export function notedOrTransaction(fallback: () => Error) {
  return (noted: unknown, txError: DOMException | null): unknown => noted ?? txError ?? fallback();
}
