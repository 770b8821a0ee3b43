// The browser's copy of the library: IndexedDB database `tervalon-local`.

export const BROWSER_DB_NAME = 'tervalon-local';
export const BROWSER_DB_VERSION = 3;

export type StoreName = 'books' | 'nodes' | 'syncRecords' | 'meta';
export const STORE_NAMES: readonly StoreName[] = ['books', 'nodes', 'syncRecords', 'meta'];

function upgrade(db: IDBDatabase): void {
  // Stores are only ever added: records written by an older version stay as they are.
  const has = (name: StoreName) => db.objectStoreNames.contains(name);
  if (!has('books')) db.createObjectStore('books', { keyPath: 'id' });
  if (!has('nodes')) {
    db.createObjectStore('nodes', { keyPath: 'id' }).createIndex('bookId', 'bookId', { unique: false });
  }
  if (!has('syncRecords')) db.createObjectStore('syncRecords', { keyPath: 'key' });
  if (!has('meta')) db.createObjectStore('meta', { keyPath: 'key' });
}

export function openBrowserStore(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(BROWSER_DB_NAME, BROWSER_DB_VERSION);
    request.onupgradeneeded = () => upgrade(request.result);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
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
  const db = await openBrowserStore();
  return new Promise<T>((resolve, reject) => {
    try {
      const tx = db.transaction(storeName, mode);
      const request = build(tx.objectStore(storeName));
      tx.oncomplete = () => {
        db.close();
        resolve(request.result);
      };
      tx.onabort = () => {
        db.close();
        reject(transactionError(tx));
      };
    } catch (error) {
      db.close();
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
  const db = await openBrowserStore();
  return new Promise<T>((resolve, reject) => {
    let tx: IDBTransaction;
    try {
      tx = db.transaction([...options.stores], options.mode);
    } catch (error) {
      db.close();
      reject(error);
      return;
    }
    let noted: unknown;
    let value: T;
    tx.oncomplete = () => {
      db.close();
      resolve(value);
    };
    tx.onabort = () => {
      db.close();
      reject(options.failure(noted, tx.error));
    };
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
