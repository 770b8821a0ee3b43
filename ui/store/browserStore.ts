// The library in a plain browser: the store client's operations, each as one
// IndexedDB transaction, following the native store's rules.
import { type StoredContent, wholeContent } from './storedContent';
import { translate } from '../l10n';
import { newestFirst } from './bookOrder';
import {
  BYTES_STORE,
  notedOrTransaction,
  openTransaction,
  requestResult,
  runStoreRequest,
  runTransaction,
  transactionAborted,
  type StoreName,
} from './browserDatabase';
import { buriedRecord, isNewerRecord, recordKey } from './recordOrder';
import { nodeForStorage } from './sanitise';
import type {
  BatchStep,
  Book,
  BookItemIds,
  BookSummary,
  CommitStep,
  ImportBatch,
  LibraryChange,
  MapNode,
  MetaRow,
  StoredNode,
  SyncRecord,
} from './types';
import { IMPORT_TAKEN_AWAY, UNFINISHED_PREFIX, unfinishedBookOf, unfinishedKey } from './unfinishedMark';

type StoredRecord = SyncRecord & { key: string };
/** A book as its record holds it: the content lies apart, under the book's id. */
type StoredBook = Omit<Book, 'bytes' | 'hasContent'>;

const OWNER_KEY = 'account-owner';
const ALL_STORES: readonly StoreName[] = ['books', 'nodes', 'syncRecords', 'meta', BYTES_STORE];
const emptyBytes = () => new ArrayBuffer(0);

function recordOf(book: Book | StoredBook): StoredBook {
  const { bytes: _bytes, hasContent: _hasContent, ...record } = book as Book;
  return record;
}

/** The book's record with its content, when it has any. */
function withContent(record: StoredBook, bytes: ArrayBuffer | undefined): Book {
  return { ...record, bytes: bytes ?? emptyBytes() };
}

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

const unfinishedRange = () => IDBKeyRange.bound(UNFINISHED_PREFIX, `${UNFINISHED_PREFIX}\uffff`);

/** The books whose import has not completed, which no listing shows. */
async function unfinishedIn(tx: IDBTransaction): Promise<ReadonlySet<string>> {
  const keys = await requestResult(tx.objectStore('meta').getAllKeys(unfinishedRange()));
  return new Set(keys.map(unfinishedBookOf).filter((id) => id !== null));
}

/** The items of whole books only. */
function ofWholeBooks<T extends { bookId?: unknown }>(items: T[], unfinished: ReadonlySet<string>): T[] {
  return unfinished.size === 0 ? items : items.filter((item) => !unfinished.has(item.bookId as string));
}

/** The book records, and the ids of the books whose content the store holds: no content is read. */
async function bookRecords(): Promise<{ records: StoredBook[]; held: ReadonlySet<IDBValidKey> }> {
  const tx = await openTransaction(['books', BYTES_STORE, 'meta'], 'readonly');
  const [records, held, unfinished] = await Promise.all([
    requestResult<StoredBook[]>(tx.objectStore('books').getAll()),
    requestResult(tx.objectStore(BYTES_STORE).getAllKeys()),
    unfinishedIn(tx),
  ]);
  return { records: records.filter((record) => !unfinished.has(record.id)), held: new Set(held) };
}

/** The books with empty `bytes`: `hasContent` says which have content to read with `getBook`. */
export async function listBooks(): Promise<Book[]> {
  const { records, held } = await bookRecords();
  return newestFirst(records.map((record) => ({ ...record, bytes: emptyBytes(), hasContent: held.has(record.id) })));
}

/** The books without their content, which a listing for synchronisation never needs. */
export async function listBookSummaries(): Promise<BookSummary[]> {
  const { records, held } = await bookRecords();
  return newestFirst(records.map((record) => ({ ...record, hasContent: Boolean(record.filePath) || held.has(record.id) })));
}

/**
 * The books (those of `bookIds` that exist, or all) with their nodes' ids,
 * from the keys alone: nothing of a book or node is read, least of all a
 * book's content.
 */
export async function listItemIds(bookIds?: readonly string[]): Promise<BookItemIds[]> {
  const tx = await openTransaction(['books', 'nodes', 'meta'], 'readonly');
  const [keys, unfinished] = await Promise.all([requestResult(tx.objectStore('books').getAllKeys()), unfinishedIn(tx)]);
  const stored = new Set(keys.filter((id) => !unfinished.has(id as string)));
  const ids = bookIds ? [...new Set(bookIds)].filter((id) => stored.has(id)) : ([...stored] as string[]);
  const byBook = tx.objectStore('nodes').index('bookId');
  const nodeIds = await Promise.all(ids.map((id) => requestResult(byBook.getAllKeys(id))));
  return ids.map((id, index) => ({ id, nodeIds: nodeIds[index] as string[] }));
}

/** Every node of the library, as `listNodes` gives each book's. */
export async function listAllNodes(): Promise<StoredNode[]> {
  const tx = await openTransaction(['nodes', 'meta'], 'readonly');
  const [nodes, unfinished] = await Promise.all([requestResult<MapNode[]>(tx.objectStore('nodes').getAll()), unfinishedIn(tx)]);
  return ofWholeBooks(nodes, unfinished).map(nodeForStorage);
}

export async function getBook(id: string): Promise<Book | undefined> {
  const tx = await openTransaction(['books', BYTES_STORE], 'readonly');
  const [record, content] = await Promise.all([
    requestResult<StoredBook | undefined>(tx.objectStore('books').get(id)),
    requestResult<StoredContent | undefined>(tx.objectStore(BYTES_STORE).get(id)),
  ]);
  return record ? withContent(record, content && (await wholeContent(content))) : undefined;
}

/** The book's record with empty `bytes` and `hasContent`, as a listing gives it: none of its content is read. */
export async function getBookRecord(id: string): Promise<Book | undefined> {
  const tx = await openTransaction(['books', BYTES_STORE], 'readonly');
  const [record, held] = await Promise.all([
    requestResult<StoredBook | undefined>(tx.objectStore('books').get(id)),
    requestResult(tx.objectStore(BYTES_STORE).count(id)),
  ]);
  return record && { ...record, bytes: emptyBytes(), hasContent: held > 0 };
}

/** The book's content as the store holds it: a blob is not read, and reads by ranges. */
export async function storedContentOf(id: string): Promise<StoredContent | undefined> {
  const tx = await openTransaction([BYTES_STORE], 'readonly');
  return requestResult<StoredContent | undefined>(tx.objectStore(BYTES_STORE).get(id));
}

export async function listNodes(bookId: string): Promise<StoredNode[]> {
  const tx = await openTransaction(['nodes', 'meta'], 'readonly');
  const [nodes, unfinished] = await Promise.all([
    requestResult<MapNode[]>(tx.objectStore('nodes').index('bookId').getAll(bookId)),
    unfinishedIn(tx),
  ]);
  return ofWholeBooks(nodes, unfinished).map(nodeForStorage);
}

export async function listSyncRecords(): Promise<SyncRecord[]> {
  const tx = await openTransaction(['syncRecords', 'meta'], 'readonly');
  const [records, unfinished] = await Promise.all([
    requestResult<StoredRecord[]>(tx.objectStore('syncRecords').getAll()),
    unfinishedIn(tx),
  ]);
  return ofWholeBooks(records, unfinished).map(withoutKey);
}

export async function listUnfinishedBooks(): Promise<string[]> {
  const tx = await openTransaction('meta', 'readonly');
  return [...(await unfinishedIn(tx))];
}

export async function discardUnfinishedBook(bookId: string): Promise<string | null> {
  return runTransaction(
    { stores: ALL_STORES, mode: 'readwrite', failure: notedOrTransaction(transactionAborted) },
    async (tx) => {
      const meta = tx.objectStore('meta');
      if ((await requestResult(meta.count(unfinishedKey(bookId)))) === 0) return null;
      const book = await requestResult<StoredBook | undefined>(tx.objectStore('books').get(bookId));
      await deleteInTransaction(tx, bookId);
      // No record of an unfinished book was ever listed, so none was pushed: they go without a tombstone.
      const records = tx.objectStore('syncRecords');
      const walk = records.openCursor();
      await new Promise<void>((resolve, reject) => {
        walk.onerror = () => reject(walk.error);
        walk.onsuccess = () => {
          const at = walk.result;
          if (!at) return resolve();
          if ((at.value as StoredRecord).bookId === bookId) at.delete();
          at.continue();
        };
      });
      meta.delete(unfinishedKey(bookId));
      return book?.filePath ?? null;
    },
  );
}

/** Marks, checks or completes the unfinished book a batch belongs to; throws when it was taken away. */
async function importStep(tx: IDBTransaction, batch: ImportBatch | undefined): Promise<void> {
  if (!batch) return;
  const meta = tx.objectStore('meta');
  const key = unfinishedKey(batch.bookId);
  if (batch.step === 'begin') {
    meta.put({ key, value: true });
    return;
  }
  if ((await requestResult(meta.count(key))) === 0) throw new Error(IMPORT_TAKEN_AWAY);
  if (batch.step === 'complete') meta.delete(key);
}

export async function readSyncNote(key: string): Promise<unknown> {
  const row = await runStoreRequest<MetaRow | undefined>('meta', 'readonly', (store) => store.get(key));
  return row?.value ?? null;
}

export async function writeSyncNote(key: string, value: unknown): Promise<void> {
  await runStoreRequest('meta', 'readwrite', (store) => (value === null ? store.delete(key) : store.put({ key, value })) as IDBRequest<unknown>);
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
    { stores: ['books', 'meta', BYTES_STORE], mode: 'readwrite', failure: notedOrTransaction(translated('app.123cbf24d70e')) },
    async (tx) => {
      await checkOwner(tx, expectedOwner, 'app.2dbcd581252c');
      const books = tx.objectStore('books');
      const stored = await requestResult<StoredBook | undefined>(books.get(expected.id));
      if (!stored) throw new Error('Book was deleted during download');
      if (stored.sha256 !== expected.sha256 || stored.size !== expected.size || stored.format !== expected.format) {
        throw new Error('Book source metadata changed during download');
      }
      const record: StoredBook = { ...stored };
      if (filePath) record.filePath = filePath;
      else delete record.filePath;
      books.put(record);
      // A book with a file of its own keeps no content in the store.
      if (filePath) tx.objectStore(BYTES_STORE).delete(expected.id);
      else tx.objectStore(BYTES_STORE).put(new Blob([bytes]), expected.id);
      return withContent(record, bytes);
    },
  );
}

async function deleteInTransaction(tx: IDBTransaction, bookId: string, tombstone?: SyncRecord): Promise<void> {
  tx.objectStore('books').delete(bookId);
  tx.objectStore(BYTES_STORE).delete(bookId);
  const nodes = tx.objectStore('nodes');
  const nodeIds = await requestResult(nodes.index('bookId').getAllKeys(bookId));
  for (const id of nodeIds) nodes.delete(id);
  if (!tombstone) return;
  const syncRecords = tx.objectStore('syncRecords');
  syncRecords.put({ ...tombstone, key: `book:${bookId}` });
  const records = await requestResult<StoredRecord[]>(syncRecords.getAll());
  for (const record of records) {
    if (record.bookId !== bookId || record.type === 'book') continue;
    syncRecords.put(buriedRecord(record, tombstone));
  }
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
      await deleteInTransaction(tx, bookId, tombstone);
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

/** How a commit reads what a remote guard weighs: straight from the stores, or through a batch's reads. */
interface GuardReads {
  record(key: string): Promise<StoredRecord | undefined>;
  book(id: string): Promise<StoredBook | undefined>;
  wroteRecord(record: StoredRecord): void;
  wroteBook(book: StoredBook): void;
}

function directReads(tx: IDBTransaction): GuardReads {
  return {
    record: (key) => requestResult<StoredRecord | undefined>(tx.objectStore('syncRecords').get(key)),
    book: (id) => requestResult<StoredBook | undefined>(tx.objectStore('books').get(id)),
    wroteRecord: () => undefined,
    wroteBook: () => undefined,
  };
}

/**
 * A batch's reads: asked for all at once, so the database answers them
 * together rather than one round trip per step, and kept as the batch's own
 * writes change them. Requests run in the order they are made, so a read made
 * after a write sees it; a book deletion rewrites records this cannot follow,
 * so after one everything is read again.
 */
class BatchReads implements GuardReads {
  private readonly records = new Map<string, Promise<StoredRecord | undefined>>();
  private readonly books = new Map<string, Promise<StoredBook | undefined>>();

  constructor(private readonly tx: IDBTransaction) {}

  private read<T>(cache: Map<string, Promise<T>>, store: StoreName, key: string): Promise<T> {
    let value = cache.get(key);
    if (!value) {
      value = requestResult<T>(this.tx.objectStore(store).get(key));
      // A read asked for ahead and never awaited must not report its failure twice.
      value.catch(() => undefined);
      cache.set(key, value);
    }
    return value;
  }

  record = (key: string) => this.read(this.records, 'syncRecords', key);
  book = (id: string) => this.read(this.books, 'books', id);

  wroteRecord(record: StoredRecord): void {
    this.records.set(record.key, Promise.resolve(record));
  }

  wroteBook(book: StoredBook): void {
    this.books.set(book.id, Promise.resolve(book));
  }

  forgetAll(): void {
    this.records.clear();
    this.books.clear();
  }

  /** Asks ahead for what the steps up to the first deletion will read. */
  askAhead(steps: readonly BatchStep[]): void {
    const guarded: string[] = [];
    const bookRecords = new Set<string>();
    for (const step of steps) {
      if ('deleteBook' in step) break;
      const guard = step.remoteGuard;
      if (!guard) continue;
      guarded.push(recordKey(guard));
      bookRecords.add(`book:${guard.bookId}`);
      if (step.book) void this.book(step.book.id);
    }
    let run = 0;
    for (let end = 1; end <= guarded.length; end += 1) {
      if (end < guarded.length && guarded[end - 1]! < guarded[end]!) continue;
      if (end - run >= RANGE_READ_FROM) this.readRange(guarded.slice(run, end), end - run);
      run = end;
    }
    // Cards in key order belong to books in no order, so a batch of them asks for most books' records:
    // those lie together, few and small, and are read as one range even where some between go unasked.
    const books = [...bookRecords].filter((key) => !this.records.has(key)).sort();
    if (books.length >= RANGE_READ_FROM) this.readRange(books, BOOK_RANGE_SPARE * books.length);
    for (const key of guarded) void this.record(key);
    for (const key of bookRecords) void this.record(key);
  }

  /**
   * Reads a run of records whose keys come in ascending order (a pull echoing back
   * what this device pushed, in the order it pushed it) with one request
   * over their range rather than one each: IndexedDB charges mostly by the
   * request. The range is read no further than `limit` records, so where
   * other records lie between them, those beyond what it reached are read
   * one by one.
   */
  private readRange(keys: readonly string[], limit: number): void {
    const store = this.tx.objectStore('syncRecords');
    const last = keys[keys.length - 1]!;
    const found = requestResult<StoredRecord[]>(store.getAll(IDBKeyRange.bound(keys[0], last), limit)).then((records) => ({
      byKey: new Map(records.map((record) => [record.key, record])),
      reachedTo: records.length < limit ? last : records[records.length - 1]!.key,
    }));
    for (const key of keys) {
      if (this.records.has(key)) continue;
      const value = found.then(({ byKey, reachedTo }) =>
        key <= reachedTo ? byKey.get(key) : requestResult<StoredRecord | undefined>(store.get(key)),
      );
      value.catch(() => undefined);
      this.records.set(key, value);
    }
  }
}

/** Runs of fewer guarded keys than this in ascending order are read one by one. */
const RANGE_READ_FROM = 16;
/** A range of book records is read up to this many times as many records as the batch asks for. */
const BOOK_RANGE_SPARE = 4;

/** Whether a remote record may overwrite what the library holds. */
async function guardAllows(reads: GuardReads, guard: SyncRecord): Promise<boolean> {
  const local = await reads.record(recordKey(guard));
  if (local) {
    const deletedBook = local.type === 'book' && local.deleted === true;
    if ((deletedBook && guard.deleted !== true) || isNewerRecord(local, guard)) return false;
  }
  const bookRecord = await reads.record(`book:${guard.bookId}`);
  return !(guard.type !== 'book' && bookRecord?.deleted === true);
}

/**
 * A book's content is written once, when the store holds none for it: a book's
 * document never changes under its id, and every save of a reading position
 * hands in the open book with its content.
 */
async function writeContent(tx: IDBTransaction, book: StoredBook, content: ArrayBuffer | undefined): Promise<void> {
  const store = tx.objectStore(BYTES_STORE);
  // A book with a file of its own keeps no content in the store.
  if (book.filePath) {
    store.delete(book.id);
    return;
  }
  if (!content || content.byteLength === 0) return;
  // A blob, which a reader reads by ranges.
  if ((await requestResult(store.count(book.id))) === 0) store.put(new Blob([content]), book.id);
}

/** Resolves true when the commit wrote, false when its remote guard skipped it. */
async function commitInTransaction(tx: IDBTransaction, change: CommitStep, reads = directReads(tx)): Promise<boolean> {
  const { nodes, removedIds, records, book, remoteGuard } = change;
  let toWrite: StoredBook | undefined = book && recordOf(book);
  // A remote change of a stored book keeps the content this device holds.
  let content = book?.bytes;
  if (remoteGuard) {
    if (!(await guardAllows(reads, remoteGuard))) return false;
    if (book) {
      const stored = await reads.book(book.id);
      if (remoteGuard.type === 'position') {
        if (!stored) return false;
        toWrite = { ...stored, position: book.position, progress: book.progress };
        content = undefined;
      } else if (stored) {
        // What only this device knows about the book survives a remote change.
        toWrite = {
          ...recordOf(book),
          filePath: stored.filePath,
          position: stored.position,
          progress: stored.progress,
        };
        content = undefined;
      }
    }
  }
  if (toWrite) {
    tx.objectStore('books').put(toWrite);
    reads.wroteBook(toWrite);
    await writeContent(tx, toWrite, content);
  }
  const nodeStore = tx.objectStore('nodes');
  for (const node of nodes) nodeStore.put(node);
  for (const id of removedIds) nodeStore.delete(id);
  const syncRecords = tx.objectStore('syncRecords');
  for (const record of records) {
    const stored = { ...record, key: recordKey(record) };
    syncRecords.put(stored);
    reads.wroteRecord(stored);
  }
  return true;
}

export async function commitChanges(change: LibraryChange<StoredNode>): Promise<void> {
  const { nodes = [], removedIds = [], records = [], book, expectedOwner, remoteGuard, importBatch } = change;
  await runTransaction(
    { stores: ALL_STORES, mode: 'readwrite', failure: notedOrTransaction(translated('app.dd30863a7ffa')) },
    async (tx) => {
      await checkOwner(tx, expectedOwner, 'app.bdb8f740090c');
      await importStep(tx, importBatch);
      await commitInTransaction(tx, { nodes, removedIds, records, book, remoteGuard });
    },
  );
}

/**
 * Several commits and deletions in one transaction, one after another as if
 * each were its own, behind one owner check: all of them land or none does.
 */
export async function commitBatch(steps: readonly BatchStep[], expectedOwner?: string | null): Promise<boolean[]> {
  return runTransaction(
    { stores: ALL_STORES, mode: 'readwrite', failure: notedOrTransaction(translated('app.dd30863a7ffa')) },
    async (tx) => {
      // The reads go out with the owner's, not after it: a batch refused for its owner writes nothing.
      const reads = new BatchReads(tx);
      const owned = checkOwner(tx, expectedOwner, 'app.bdb8f740090c');
      reads.askAhead(steps);
      await owned;
      const applied: boolean[] = [];
      for (const [index, step] of steps.entries()) {
        if ('deleteBook' in step) {
          await deleteInTransaction(tx, step.deleteBook, step.tombstone);
          reads.forgetAll();
          reads.askAhead(steps.slice(index + 1));
          applied.push(true);
        } else applied.push(await commitInTransaction(tx, step, reads));
      }
      return applied;
    },
  );
}
