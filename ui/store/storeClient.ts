// The interface's one road to the local library: the native store inside the
// host, its IndexedDB twin in a plain browser. The back-end is chosen at every call.
import { removeBookFile, writeBookFile } from './bookFiles';
import { newestFirst } from './bookOrder';
import * as browser from './browserStore';
import { isNativeHost } from '../host/platform';
import { invokeStorage } from './invokeStorage';
import { ensureMigrated } from './migration';
import { fileWrittenFor, prepareBookForNative, withoutBytes, type NativeBook } from './nativeBooks';
import { nodeForStorage, recordForStorage } from './sanitise';
import type { Book, MapNode, MetaRow, StoredNode, SyncRecord } from './types';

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
  const native = isNativeHost();
  if (native) await ensureMigrated();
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
}

export async function deleteBookAndNodes(
  bookId: string,
  tombstone?: SyncRecord,
  expectedOwner?: string | null,
): Promise<void> {
  if (!isNativeHost()) return browser.deleteBookAndNodes(bookId, tombstone, expectedOwner);
  await ensureMigrated();
  await invokeStorage('deleteBook', given({ id: bookId, tombstone, expectedOwner }));
}

export async function attachBookFile(
  expected: Book,
  bytes: ArrayBuffer,
  filePath?: string | null,
  expectedOwner?: string | null,
): Promise<Book> {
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

export async function clearLibrary(expectedOwner?: string | null): Promise<void> {
  if (!isNativeHost()) return browser.clearLibrary(expectedOwner);
  await ensureMigrated();
  await invokeStorage('clear', given({ expectedOwner }));
}

export async function bindLibrary(userId: string): Promise<void> {
  if (!isNativeHost()) return browser.bindLibrary(userId);
  await ensureMigrated();
  await invokeStorage('bind', { userId });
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
