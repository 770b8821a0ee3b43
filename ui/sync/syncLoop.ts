// While a reader is signed in: a whole-library sync at once, every minute and
// whenever the browser is back online, then a re-read of the library and,
// when it is safe, of the open book, so that changes made elsewhere show.
import { getBook, listBooks, listNodes } from '../store/storeClient';
import { readChangeLog } from './keptChangeLog';
import type { Book, StoredNode } from '../store/types';
import type { CloudSyncClient } from './cloudSyncClient';
import { reloadOpenBook } from './reloadOpenBook';

export type SyncStatus = 'local' | 'syncing' | 'synced' | 'failed';

export const SYNC_INTERVAL_MS = 60_000;

export interface SyncLoopHost {
  client: CloudSyncClient;
  /** The id of the book open when the loop starts; the loop is restarted when it changes. */
  openBookId: string | null;
  counters: { readonly sessionGeneration: number; readonly openGeneration: number; readonly editCounter: number };
  workspaceKey(): string;
  setSyncStatus(status: SyncStatus): void;
  setBookList(books: Book[]): void;
  /** Shows the store's copy of the open book and its cards, if that book is still the one open. */
  showSyncedBook(book: Book, nodes: StoredNode[]): void;
  /** The open book was deleted elsewhere: close it and say so. */
  closeDeletedBook(): void;
}

/** Starts the loop; the returned function stops it and makes its runs stale. */
export function startSyncLoop(host: SyncLoopHost): () => void {
  const session = host.counters.sessionGeneration;
  let stopped = false;
  const sessionCurrent = () => !stopped && host.counters.sessionGeneration === session;

  async function run(): Promise<void> {
    const edits = host.counters.editCounter;
    const opened = host.counters.openGeneration;
    const key = host.workspaceKey();
    const workspaceCurrent = () =>
      sessionCurrent() &&
      host.counters.openGeneration === opened &&
      host.workspaceKey() === key &&
      host.counters.editCounter === edits;

    host.setSyncStatus('syncing');
    let failed = false;
    try {
      await host.client.sync();
    } catch {
      failed = true;
    }
    if (!sessionCurrent()) return;
    try {
      const books = await listBooks();
      if (!sessionCurrent()) return;
      host.setBookList(books);
      if (host.openBookId) {
        const answer = await reloadOpenBook({
          bookId: host.openBookId,
          isCurrent: workspaceCurrent,
          readBook: getBook,
          readNodes: listNodes,
          // The log the run just kept, unless something else wrote since.
          readRecords: readChangeLog,
        });
        if (answer && workspaceCurrent()) {
          if (answer.book) host.showSyncedBook(answer.book, answer.nodes);
          else host.closeDeletedBook();
        }
      }
    } catch {
      failed = true;
    }
    if (sessionCurrent()) host.setSyncStatus(failed ? 'failed' : 'synced');
  }

  const start = () => void run();
  const timer = setInterval(start, SYNC_INTERVAL_MS);
  window.addEventListener('online', start);
  start();
  return () => {
    stopped = true;
    clearInterval(timer);
    window.removeEventListener('online', start);
  };
}
