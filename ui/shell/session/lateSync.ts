// Stand-ins with the shapes of the sync client, the sync loop and the book
// download, made at once while their code (syncModules) is still on its way:
// a call made before it arrives waits for it, and a cancel made meanwhile
// holds for the client made afterwards.
import type { CloudSyncClient, CloudSyncOptions } from '../../sync/cloudSyncClient';
import type { DownloadSession } from '../../sync/cloudBookDownload';
import type { SyncLoopHost } from '../../sync/syncLoop';
import { lateModule } from '../../core/lateModule';

export const syncChunk = lateModule(() => import('./syncModules'));

export function lateCloudSyncClient(options: CloudSyncOptions): CloudSyncClient {
  let client: CloudSyncClient | undefined;
  let cancelled = false;
  const made = async () => {
    const chunk = await syncChunk.load();
    if (!client) {
      client = chunk.createCloudSyncClient(options);
      if (cancelled) client.cancel();
    }
    return client;
  };
  return {
    sync: async (bookId) => (await made()).sync(bookId),
    cancel() {
      cancelled = true;
      client?.cancel();
    },
    downloadBook: async (bookId) => (await made()).downloadBook(bookId),
  };
}

/** Starts the sync loop once its code is there; the returned function stops it, or keeps it from starting. */
export function startLateSyncLoop(host: SyncLoopHost): () => void {
  let stop: (() => void) | undefined;
  let stopped = false;
  const begin = (chunk: Awaited<ReturnType<typeof syncChunk.load>>) => {
    if (!stopped) stop = chunk.startSyncLoop(host);
  };
  const loaded = syncChunk.loaded();
  if (loaded) begin(loaded);
  // Without its code no sync runs, and a failed sync only shows in the status.
  else syncChunk.load().then(begin, () => host.setSyncStatus('failed'));
  return () => {
    stopped = true;
    stop?.();
  };
}

export function lateCloudBookDownload(session: DownloadSession): (bookId: string) => Promise<void> {
  let download: ((bookId: string) => Promise<void>) | undefined;
  return async (bookId) => {
    const chunk = await syncChunk.load();
    download ??= chunk.createCloudBookDownload(session);
    return download(bookId);
  };
}
