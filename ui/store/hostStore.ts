// The library inside the host: the native store behind the storage command,
// which never holds a book's content; a book's bytes go to its book file
// first. Every operation waits for the browser library's one move into it.
import { removeBookFile, writeBookFile } from './bookFiles';
import { newestFirst } from './bookOrder';
import { invokeStorage } from './invokeStorage';
import { ensureMigrated } from './migration';
import { fileWrittenFor, prepareBookForNative, withoutBytes, type NativeBook } from './nativeBooks';
import { nodeForStorage } from './sanitise';
import type { Book, LibraryStore, MetaRow, StoredNode, SyncRecord } from './types';
import { unfinishedBookOf } from './unfinishedMark';

/** Leaves out members the caller did not give, rather than sending them as null. */
function given(args: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(args).filter(([, value]) => value !== undefined && value !== null));
}

async function readMetaValue(key: string): Promise<unknown> {
  const row = await invokeStorage<MetaRow | null>('get', { table: 'meta', id: key });
  return row?.value ?? null;
}

/** Up to this many books have their nodes listed one book at a time. */
const FEW_BOOKS = 8;

export const hostStore: LibraryStore = {
  async listBooks() {
    await ensureMigrated();
    const books = await invokeStorage<NativeBook[]>('list', { table: 'books' });
    return newestFirst(books.map((book) => withoutBytes(book) as Book));
  },

  async listBookSummaries() {
    await ensureMigrated();
    const books = await invokeStorage<NativeBook[]>('list', { table: 'books' });
    return newestFirst(books.map((book) => ({ ...book, hasContent: Boolean(book.filePath) })));
  },

  async listAllNodes() {
    await ensureMigrated();
    const nodes = await invokeStorage<StoredNode[]>('list', { table: 'nodes' });
    return nodes.map(nodeForStorage);
  },

  async listItemIds(bookIds) {
    await ensureMigrated();
    const books = await invokeStorage<NativeBook[]>('list', { table: 'books' });
    const wanted = bookIds ? new Set(bookIds) : null;
    const nodeIds = new Map<string, string[]>();
    for (const book of books) if (!wanted || wanted.has(book.id)) nodeIds.set(book.id, []);
    // Each call crosses the bridge: a few books are listed one by one, more in one listing of every node.
    const listings =
      nodeIds.size <= FEW_BOOKS
        ? [...nodeIds.keys()].map((bookId) => invokeStorage<StoredNode[]>('list', { table: 'nodes', bookId }))
        : [invokeStorage<StoredNode[]>('list', { table: 'nodes' })];
    for (const nodes of await Promise.all(listings)) for (const node of nodes) nodeIds.get(node.bookId)?.push(node.id);
    return [...nodeIds].map(([id, ids]) => ({ id, nodeIds: ids }));
  },

  async getBook(id) {
    await ensureMigrated();
    return withoutBytes(await invokeStorage<NativeBook | null>('get', { table: 'books', id }));
  },

  async listNodes(bookId) {
    await ensureMigrated();
    const nodes = await invokeStorage<StoredNode[]>('list', { table: 'nodes', bookId });
    return nodes.map(nodeForStorage);
  },

  async listSyncRecords() {
    await ensureMigrated();
    return invokeStorage<SyncRecord[]>('list', { table: 'syncRecords' });
  },

  async commitChanges({ nodes = [], removedIds = [], records = [], book, expectedOwner, remoteGuard, importBatch }) {
    await ensureMigrated();
    // The book file (when one is written) is on disk before the record naming it is committed.
    const nativeBook = book ? await prepareBookForNative(book) : undefined;
    const written = book && nativeBook ? fileWrittenFor(book, nativeBook) : undefined;
    try {
      await invokeStorage('commit', given({ nodes, removedIds, records, book: nativeBook, expectedOwner, remoteGuard, importBatch }));
    } catch (error) {
      // A refused commit stores nothing, so no record names the file.
      if (written) await removeBookFile(written).catch(() => undefined);
      throw error;
    }
  },

  async deleteBookAndNodes(bookId, tombstone, expectedOwner) {
    await ensureMigrated();
    await invokeStorage('deleteBook', given({ id: bookId, tombstone, expectedOwner }));
  },

  async attachBookFile(expected, bytes, filePath, expectedOwner) {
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
  },

  async clearLibrary(expectedOwner) {
    await ensureMigrated();
    await invokeStorage('clear', given({ expectedOwner }));
  },

  async bindLibrary(userId) {
    await ensureMigrated();
    await invokeStorage('bind', { userId });
  },

  async commitBatch(steps, expectedOwner) {
    await ensureMigrated();
    const written: string[] = [];
    try {
      const commands = [];
      for (const step of steps) {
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
  },

  async readLibraryOwner() {
    await ensureMigrated();
    return (await readMetaValue('account-owner')) as string | null;
  },

  async listUnfinishedBooks() {
    await ensureMigrated();
    const rows = await invokeStorage<MetaRow[]>('list', { table: 'meta' });
    return rows.map((row) => unfinishedBookOf(row.key)).filter((id) => id !== null);
  },

  async discardUnfinishedBook(bookId) {
    await ensureMigrated();
    return invokeStorage<string | null>('discardUnfinished', { id: bookId });
  },

  async readSyncNote(key) {
    await ensureMigrated();
    return readMetaValue(key);
  },

  async writeSyncNote(key, value) {
    await ensureMigrated();
    if (value === null) await invokeStorage('remove', { table: 'meta', ids: [key] });
    else await invokeStorage('put', { table: 'meta', values: [{ key, value }] });
  },
};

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
