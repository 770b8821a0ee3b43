// The session's synchronisation: one client per signed-in account, the sync
// status, the loop that follows the client and the open book, and the
// download of a book's file.
import type { Watch } from '../../core/watchers';
import type { MapWorkspace } from '../../map/workspace';
import type { Book } from '../../store/types';
import { syncBook } from '../../sync/bookSync';
import type { CloudSyncClient } from '../../sync/cloudSyncClient';
import type { DownloadSession } from '../../sync/cloudBookDownload';
import type { SyncStatus } from '../../sync/syncLoop';
import { translate } from '../../l10n';
import { lateCloudBookDownload, lateCloudSyncClient, startLateSyncLoop } from './lateSync';
import type { OpenBookPart } from './openBook';
import type { AppCounters, AppSessionStore } from './sessionState';

export interface SyncPart {
  /** The signed-in account's sync client, or null. */
  syncClient(): CloudSyncClient | null;
  setSyncStatus(status: SyncStatus): void;
  setDownloadingBookId(id: string | null): void;
  downloadBook(bookId: string): Promise<void>;
  /** Asks synchronisation, when signed in, to push the book; a failure only marks the sync status failed. */
  syncBook(bookId: string): void;
}

export interface SyncPartOptions {
  store: AppSessionStore;
  origin: string;
  /** The whole session, once it is made. */
  session(): DownloadSession;
  /** Shows what a sync run tells the reader on the notice line. */
  showNotice(text: string): void;
}

export function createSyncPart({ store, origin, session, showNotice }: SyncPartOptions): SyncPart {
  const state = store.getState;
  // One client per (token, user) pair, made when first asked for.
  let client: { token: string | null; userId: string | null; value: CloudSyncClient | null } | null = null;
  const syncClient = () => {
    const { token, userId } = state();
    if (client?.token !== token || client.userId !== userId) {
      client = { token, userId, value: origin && token && userId ? lateCloudSyncClient({ baseUrl: origin, token, userId, tell: showNotice }) : null };
    }
    return client.value;
  };
  const setSyncStatus = (syncStatus: SyncStatus) => store.update({ syncStatus });
  let download: ((bookId: string) => Promise<void>) | undefined;
  return {
    syncClient,
    setSyncStatus,
    setDownloadingBookId: (downloadingBookId) => store.update({ downloadingBookId }),
    downloadBook: (bookId) => (download ??= lateCloudBookDownload(session()))(bookId),
    syncBook: (bookId) => syncBook(syncClient(), bookId, () => setSyncStatus('failed')),
  };
}

export interface SyncWatchOptions {
  store: AppSessionStore;
  counters: AppCounters;
  workspace: Pick<MapWorkspace, 'workspaceKey'>;
  openBook: Pick<OpenBookPart, 'showSynced' | 'clearDeleted'>;
  sync: SyncPart;
  setBookList(books: Book[]): void;
  showNotice(text: string): void;
}

/** The sync loop, started again with every new client, token or open book. */
export function watchSync(watch: Watch, { store, counters, workspace, openBook, sync, setBookList, showNotice }: SyncWatchOptions): void {
  const state = store.getState;
  const openBookId = () => state().currentBook?.id ?? null;
  watch(
    () => [sync.syncClient(), state().token, openBookId()],
    () => {
      const running = sync.syncClient();
      if (!running || !state().token) return;
      return startLateSyncLoop({
        client: running,
        openBookId: openBookId(),
        counters,
        workspaceKey: workspace.workspaceKey,
        setSyncStatus: sync.setSyncStatus,
        setBookList,
        showSyncedBook: openBook.showSynced,
        closeDeletedBook: () => {
          openBook.clearDeleted();
          showNotice(translate('app.5ce2310d502b'));
        },
      });
    },
  );
}
