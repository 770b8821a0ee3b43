// The library in a plain browser: the store client's operations, each as one
// IndexedDB transaction, following the native store's rules.
import { translate } from '../l10n';
import { newestFirst } from './bookOrder';
import {
  notedOrTransaction,
  openBrowserStore,
  requestResult,
  runStoreRequest,
  runTransaction,
  transactionAborted,
  type StoreName,
} from './browserDatabase';
import { isNewerRecord, recordKey } from './recordOrder';
import { nodeForStorage } from './sanitise';
import type { Book, MapNode, MetaRow, StoredNode, SyncRecord } from './types';

type StoredRecord = SyncRecord & { key: string };

const OWNER_KEY = 'account-owner';
const ALL_STORES: readonly StoreName[] = ['books', 'nodes', 'syncRecords', 'meta'];
const emptyBytes = () => new ArrayBuffer(0);

const translated = (key: string) => () => new Error(translate(key));

/** Fails the transaction with the operation's own error unless the library belongs to `expectedOwner`. */
async function checkOwner(tx: IDBTransaction, expectedOwner: string | null | undefined, errorKey: string) {
  // An empty owner counts as none here.
  if (!expectedOwner) return;
  const row = await requestResult<MetaRow | undefined>(tx.objectStore('meta').get(OWNER_KEY));
  if (!row || row.value !== expectedOwner) throw new Error(translate(errorKey));
}

function withoutKey(record: StoredRecord): SyncRecord {
  const copy: Partial<StoredRecord> = { ...record };
  delete copy.key;
  return copy as SyncRecord;
}

function stampOf(record: Pick<SyncRecord, 'updatedAt'>): number {
  return typeof record.updatedAt === 'number' ? record.updatedAt : 0;
}

export async function listBooks(): Promise<Book[]> {
  const books = await runStoreRequest<Book[]>('books', 'readonly', (store) => store.getAll());
  return newestFirst(books);
}

export async function getBook(id: string): Promise<Book | undefined> {
  const book = await runStoreRequest<Book | undefined>('books', 'readonly', (store) => store.get(id));
  return book ?? undefined;
}

export async function listNodes(bookId: string): Promise<StoredNode[]> {
  const db = await openBrowserStore();
  try {
    const tx = db.transaction('nodes', 'readonly');
    const done = () => db.close();
    tx.oncomplete = done;
    tx.onabort = done;
    const nodes = await requestResult<MapNode[]>(tx.objectStore('nodes').index('bookId').getAll(bookId));
    return nodes.map(nodeForStorage);
  } catch (error) {
    db.close();
    throw error;
  }
}

export async function listSyncRecords(): Promise<SyncRecord[]> {
  const records = await runStoreRequest<StoredRecord[]>('syncRecords', 'readonly', (store) => store.getAll());
  return records.map(withoutKey);
}

export async function readLibraryOwner(): Promise<string | null> {
  const row = await runStoreRequest<MetaRow | undefined>('meta', 'readonly', (store) => store.get(OWNER_KEY));
  return (row?.value as string | undefined) ?? null;
}

const ANOTHER_ACCOUNT = 'This local library belongs to another Tervalon account';

export async function bindLibrary(userId: string): Promise<void> {
  if (!/^[0-9A-Fa-f-]{36}$/.test(userId)) throw new Error(translate('app.d19475fe82b8'));
  const anotherAccount = new Error(ANOTHER_ACCOUNT);
  await runTransaction(
    {
      stores: ['meta'],
      mode: 'readwrite',
      failure: (noted) => (noted === anotherAccount ? anotherAccount : new Error('Could not bind local library')),
    },
    async (tx) => {
      const meta = tx.objectStore('meta');
      const row = await requestResult<MetaRow | undefined>(meta.get(OWNER_KEY));
      if (row?.value && row.value !== userId) throw anotherAccount;
      if (!row) meta.put({ key: OWNER_KEY, value: userId });
    },
  );
}

export async function attachBookFile(
  expected: Book,
  bytes: ArrayBuffer,
  filePath?: string | null,
  expectedOwner?: string | null,
): Promise<Book> {
  return runTransaction(
    { stores: ['books', 'meta'], mode: 'readwrite', failure: notedOrTransaction(translated('app.123cbf24d70e')) },
    async (tx) => {
      await checkOwner(tx, expectedOwner, 'app.2dbcd581252c');
      const books = tx.objectStore('books');
      const stored = await requestResult<Book | undefined>(books.get(expected.id));
      if (!stored) throw new Error('Book was deleted during download');
      if (stored.sha256 !== expected.sha256 || stored.size !== expected.size || stored.format !== expected.format) {
        throw new Error('Book source metadata changed during download');
      }
      const result: Book = { ...stored, bytes };
      if (filePath) result.filePath = filePath;
      else delete result.filePath;
      books.put(filePath ? { ...result, bytes: emptyBytes() } : result);
      return result;
    },
  );
}

export async function deleteBookAndNodes(
  bookId: string,
  tombstone?: SyncRecord,
  expectedOwner?: string | null,
): Promise<void> {
  await runTransaction(
    { stores: ALL_STORES, mode: 'readwrite', failure: notedOrTransaction(translated('app.0661658491a9')) },
    async (tx) => {
      await checkOwner(tx, expectedOwner, 'app.16692664a2a6');
      tx.objectStore('books').delete(bookId);
      const nodes = tx.objectStore('nodes');
      const nodeIds = await requestResult(nodes.index('bookId').getAllKeys(bookId));
      for (const id of nodeIds) nodes.delete(id);
      if (!tombstone) return;
      const syncRecords = tx.objectStore('syncRecords');
      syncRecords.put({ ...tombstone, key: `book:${bookId}` });
      const records = await requestResult<StoredRecord[]>(syncRecords.getAll());
      for (const record of records) {
        if (record.bookId !== bookId || record.type === 'book') continue;
        syncRecords.put({
          ...record,
          data: null,
          deleted: true,
          updatedAt: Math.max(stampOf(record), stampOf(tombstone)),
          changeId: tombstone.changeId,
          pending: false,
        });
      }
    },
  );
}

export async function clearLibrary(expectedOwner?: string | null): Promise<void> {
  await runTransaction(
    { stores: ALL_STORES, mode: 'readwrite', failure: notedOrTransaction(transactionAborted) },
    async (tx) => {
      await checkOwner(tx, expectedOwner, 'app.0b44996fb474');
      for (const name of ALL_STORES) tx.objectStore(name).clear();
    },
  );
}

/** Whether a remote record may overwrite what the library holds. */
async function guardAllows(tx: IDBTransaction, guard: SyncRecord): Promise<boolean> {
  const syncRecords = tx.objectStore('syncRecords');
  const local = await requestResult<StoredRecord | undefined>(syncRecords.get(recordKey(guard)));
  if (local) {
    const deletedBook = local.type === 'book' && local.deleted === true;
    if ((deletedBook && guard.deleted !== true) || isNewerRecord(local, guard)) return false;
  }
  const bookRecord = await requestResult<StoredRecord | undefined>(syncRecords.get(`book:${guard.bookId}`));
  return !(guard.type !== 'book' && bookRecord?.deleted === true);
}

export async function commitChanges(
  nodes: StoredNode[],
  removedIds: string[],
  records: SyncRecord[],
  book?: Book,
  expectedOwner?: string | null,
  remoteGuard?: SyncRecord,
): Promise<void> {
  await runTransaction(
    { stores: ALL_STORES, mode: 'readwrite', failure: notedOrTransaction(translated('app.dd30863a7ffa')) },
    async (tx) => {
      await checkOwner(tx, expectedOwner, 'app.bdb8f740090c');
      let toWrite = book;
      if (remoteGuard) {
        if (!(await guardAllows(tx, remoteGuard))) return;
        if (book) {
          const stored = await requestResult<Book | undefined>(tx.objectStore('books').get(book.id));
          if (remoteGuard.type === 'position') {
            if (!stored) return;
            toWrite = { ...stored, position: book.position, progress: book.progress };
          } else if (stored) {
            // What only this device knows about the book survives a remote change.
            toWrite = {
              ...book,
              bytes: stored.bytes,
              filePath: stored.filePath,
              position: stored.position,
              progress: stored.progress,
            };
          }
        }
      }
      if (toWrite) tx.objectStore('books').put(toWrite.filePath ? { ...toWrite, bytes: emptyBytes() } : toWrite);
      const nodeStore = tx.objectStore('nodes');
      for (const node of nodes) nodeStore.put(node);
      for (const id of removedIds) nodeStore.delete(id);
      const syncRecords = tx.objectStore('syncRecords');
      for (const record of records) syncRecords.put({ ...record, key: recordKey(record) });
    },
  );
}
