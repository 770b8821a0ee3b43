// The interface's one road to the local library: the native store inside the
// host, its IndexedDB twin in a plain browser. The back-end is chosen at every call.
import { removeBookFile, writeBookFile } from './bookFiles';
import { newestFirst } from './bookOrder';
import * as browser from './browserStore';
import { isNativeHost } from '../host/platform';
import { invokeStorage } from './invokeStorage';
import { noteOwnerChange, noteWrite } from './libraryChanges';
import { ensureMigrated } from './migration';
import { fileWrittenFor, prepareBookForNative, withoutBytes, type NativeBook } from './nativeBooks';
import { nodeForStorage, recordForStorage } from './sanitise';
import type { BatchStep, Book, BookSummary, MapNode, MetaRow, StoredNode, SyncRecord } from './types';

// Writes that touch map nodes, counted per book, once when each starts and
// once when it ends: the edit queue may reuse the list it last wrote only while
// the count it saw after its own write holds, so a write by synchronisation,
// an import or another page of the same library is never overwritten.
const nodeWrites = new Map<string, number>();
let everyBook = 0;
let otherPages: BroadcastChannel | null | undefined;

function pagesChannel(): BroadcastChannel | null {
  if (otherPages !== undefined) return otherPages;
  // Only a plain browser shares its library with other pages.
  if (isNativeHost() || typeof BroadcastChannel !== 'function') return (otherPages = null);
  otherPages = new BroadcastChannel('tervalon-node-writes');
  (otherPages as unknown as { unref?: () => void }).unref?.();
  otherPages.onmessage = (event: MessageEvent<string[] | null>) => countWrite(event.data, false);
  return otherPages;
}

/** `bookIds` null: any book. */
function countWrite(bookIds: readonly string[] | null, tellOthers = true): void {
  if (bookIds === null) everyBook += 1;
  else for (const id of new Set(bookIds)) nodeWrites.set(id, (nodeWrites.get(id) ?? 0) + 1);
  if (tellOthers) pagesChannel()?.postMessage(bookIds === null ? null : [...bookIds]);
}

async function counted<T>(bookIds: readonly string[] | null, write: () => Promise<T>): Promise<T> {
  if (bookIds !== null && bookIds.length === 0) return write();
  countWrite(bookIds);
  try {
    return await write();
  } finally {
    countWrite(bookIds);
  }
}

/** Changes whenever a write that touches the book's nodes starts or ends. */
export function nodeWriteCount(bookId: string): number {
  pagesChannel();
  return everyBook + (nodeWrites.get(bookId) ?? 0);
}

/** The books whose nodes a commit touches; null when that cannot be told. */
function booksTouched(
  nodes: readonly (MapNode | StoredNode)[],
  removedIds: readonly string[],
  records: readonly SyncRecord[],
  remoteGuard?: SyncRecord,
): string[] | null {
  const books = nodes.map((node) => node.bookId);
  for (const record of [...records, ...(remoteGuard ? [remoteGuard] : [])]) {
    if (record.type === 'node') books.push(record.bookId);
  }
  // Removed ids name no book: without a node record naming it, any book may have lost a node.
  if (removedIds.length > 0 && books.length === 0) return null;
  return books;
}

/** Leaves out members the caller did not give, rather than sending them as null. */
function given(args: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(args).filter(([, value]) => value !== undefined && value !== null));
}

export async function listBooks(): Promise<Book[]> {
  if (!isNativeHost()) return browser.listBooks();
  await ensureMigrated();
  const books = await invokeStorage<NativeBook[]>('list', { table: 'books' });
  return newestFirst(books.map((book) => withoutBytes(book) as Book));
}

/** The books, newest first, without their content; `hasContent` tells whether this device holds it. */
export async function listBookSummaries(): Promise<BookSummary[]> {
  if (!isNativeHost()) return browser.listBookSummaries();
  await ensureMigrated();
  const books = await invokeStorage<NativeBook[]>('list', { table: 'books' });
  return newestFirst(books.map((book) => ({ ...book, hasContent: Boolean(book.filePath) })));
}

/** Every node of the library in one read, as `listNodes` gives each book's. */
export async function listAllNodes(): Promise<StoredNode[]> {
  if (!isNativeHost()) return browser.listAllNodes();
  await ensureMigrated();
  const nodes = await invokeStorage<StoredNode[]>('list', { table: 'nodes' });
  return nodes.map(nodeForStorage);
}

export async function getBook(id: string): Promise<Book | undefined> {
  if (!isNativeHost()) return browser.getBook(id);
  await ensureMigrated();
  return withoutBytes(await invokeStorage<NativeBook | null>('get', { table: 'books', id }));
}

export async function listNodes(bookId: string): Promise<StoredNode[]> {
  if (!isNativeHost()) return browser.listNodes(bookId);
  await ensureMigrated();
  const nodes = await invokeStorage<StoredNode[]>('list', { table: 'nodes', bookId });
  return nodes.map(nodeForStorage);
}

export async function listSyncRecords(): Promise<SyncRecord[]> {
  if (!isNativeHost()) return browser.listSyncRecords();
  await ensureMigrated();
  return invokeStorage<SyncRecord[]>('list', { table: 'syncRecords' });
}

export async function commitChanges(
  nodes: (MapNode | StoredNode)[],
  removedIds: string[],
  records: SyncRecord[],
  book?: Book,
  expectedOwner?: string | null,
  remoteGuard?: SyncRecord,
): Promise<void> {
  return counted(booksTouched(nodes, removedIds, records, remoteGuard), async () => {
    const native = isNativeHost();
    if (native) await ensureMigrated();
    noteWrite([book?.id, ...nodes.map((node) => node.bookId), ...records.map((record) => record.bookId)]);
    const storedNodes = nodes.map(nodeForStorage);
    const storedRecords = records.map(recordForStorage);
    if (!native) return browser.commitChanges(storedNodes, removedIds, storedRecords, book, expectedOwner, remoteGuard);
    // The book file (when one is written) is on disk before the record naming it is committed.
    const nativeBook = book ? await prepareBookForNative(book) : undefined;
    const written = book && nativeBook ? fileWrittenFor(book, nativeBook) : undefined;
    try {
      await invokeStorage(
        'commit',
        given({
          nodes: storedNodes,
          removedIds,
          records: storedRecords,
          book: nativeBook,
          expectedOwner,
          remoteGuard,
        }),
      );
    } catch (error) {
      // A refused commit stores nothing, so no record names the file.
      if (written) await removeBookFile(written).catch(() => undefined);
      throw error;
    }
  });
}

export async function deleteBookAndNodes(
  bookId: string,
  tombstone?: SyncRecord,
  expectedOwner?: string | null,
): Promise<void> {
  await counted([bookId], async () => {
    noteWrite([bookId]);
    if (!isNativeHost()) return browser.deleteBookAndNodes(bookId, tombstone, expectedOwner);
    await ensureMigrated();
    await invokeStorage('deleteBook', given({ id: bookId, tombstone, expectedOwner }));
  });
}

export async function attachBookFile(
  expected: Book,
  bytes: ArrayBuffer,
  filePath?: string | null,
  expectedOwner?: string | null,
): Promise<Book> {
  noteWrite([expected.id]);
  if (!isNativeHost()) return browser.attachBookFile(expected, bytes, filePath, expectedOwner);
  await ensureMigrated();
  const path = filePath || (await writeBookFile(expected.id, bytes));
  try {
    const stored = await invokeStorage<NativeBook>(
      'attach',
      given({
        expected: await prepareBookForNative({ ...expected, bytes: new ArrayBuffer(0) }),
        filePath: path,
        expectedOwner,
      }),
    );
    return { ...(withoutBytes(stored) as Book), bytes };
  } catch (error) {
    if (!filePath) await removeBookFile(path).catch(() => undefined);
    throw error;
  }
}

/** Runs a change of the library's binding; a sync reads the owner afresh once it began and again once it ended. */
async function changingOwner(change: () => Promise<void>): Promise<void> {
  noteOwnerChange();
  try {
    await change();
  } finally {
    noteOwnerChange();
  }
}

export function clearLibrary(expectedOwner?: string | null): Promise<void> {
  return counted(null, () =>
    changingOwner(async () => {
      if (!isNativeHost()) return browser.clearLibrary(expectedOwner);
      await ensureMigrated();
      await invokeStorage('clear', given({ expectedOwner }));
    }),
  );
}

export function bindLibrary(userId: string): Promise<void> {
  return changingOwner(async () => {
    if (!isNativeHost()) return browser.bindLibrary(userId);
    await ensureMigrated();
    await invokeStorage('bind', { userId });
  });
}

/** The books whose nodes a batch touches; null when that cannot be told. */
function batchBooks(steps: readonly BatchStep[]): string[] | null {
  const books: string[] = [];
  for (const step of steps) {
    if ('deleteBook' in step) {
      books.push(step.deleteBook);
      continue;
    }
    const touched = booksTouched(step.nodes, step.removedIds, step.records, step.remoteGuard);
    if (touched === null) return null;
    books.push(...touched);
  }
  return books;
}

/**
 * The synchronisation's writes: several commits and book deletions in one
 * transaction behind one owner check, each step as `commitChanges` or
 * `deleteBookAndNodes` would do it alone, all of them or none. Every step
 * carries the sync records of what it writes, so nothing here needs seeding.
 * Resolves with whether each step wrote: a remote guard may skip a commit.
 */
export async function commitBatch(steps: readonly BatchStep[], expectedOwner?: string | null): Promise<boolean[]> {
  if (steps.length === 0) return [];
  return counted(batchBooks(steps), async () => {
    const sanitised = steps.map((step) =>
      'deleteBook' in step
        ? step
        : { ...step, nodes: step.nodes.map(nodeForStorage), records: step.records.map(recordForStorage) },
    );
    if (!isNativeHost()) return browser.commitBatch(sanitised, expectedOwner);
    await ensureMigrated();
    const written: string[] = [];
    try {
      const commands = [];
      for (const step of sanitised) {
        if ('deleteBook' in step) {
          commands.push({ action: 'deleteBook', args: given({ id: step.deleteBook, tombstone: step.tombstone }) });
          continue;
        }
        const nativeBook = step.book ? await prepareBookForNative(step.book) : undefined;
        const file = step.book && nativeBook ? fileWrittenFor(step.book, nativeBook) : undefined;
        if (file) written.push(file);
        commands.push({
          action: 'commit',
          args: given({ nodes: step.nodes, removedIds: step.removedIds, records: step.records, book: nativeBook, remoteGuard: step.remoteGuard }),
        });
      }
      return await invokeStorage<boolean[]>('batch', given({ steps: commands, expectedOwner }));
    } catch (error) {
      await Promise.all(written.map((file) => removeBookFile(file).catch(() => undefined)));
      throw error;
    }
  });
}

async function readMetaValue(key: string): Promise<unknown> {
  const row = await invokeStorage<MetaRow | null>('get', { table: 'meta', id: key });
  return row?.value ?? null;
}

export async function readLibraryOwner(): Promise<string | null> {
  if (!isNativeHost()) return browser.readLibraryOwner();
  await ensureMigrated();
  return (await readMetaValue('account-owner')) as string | null;
}

/** Host only: a plain browser keeps the session in local storage alone. */
export async function readStoredSession(): Promise<string | null> {
  await ensureMigrated();
  return (await readMetaValue('account-session')) as string | null;
}

/** Host only, as `readStoredSession`. */
export async function writeStoredSession(text: string | null): Promise<void> {
  await ensureMigrated();
  if (text === null) await invokeStorage('remove', { table: 'meta', ids: ['account-session'] });
  else await invokeStorage('put', { table: 'meta', values: [{ key: 'account-session', value: text }] });
}
