// One account's synchronisation with the service: queued runs that seed,
// push, pull and upload, and downloads of books that live only in the service.
import type { FetchLike } from '../account/serviceApi';
import { isNativeHost } from '../host/platform';
import type { Book } from '../store/types';
import { downloadBook, startFileChecks } from './bookFileTransfer';
import { createCloudTransport } from './cloudRequests';
import { readLeftOutVersions } from './heldBack';
import { readChangeLog } from './keptChangeLog';
import { leftOutNotice } from './pullBounds';
import { pullRemoteRecords } from './pullRecords';
import { pushPendingRecords } from './pushRecords';
import { createSyncQueue } from './syncQueue';
import { keptBesideNotices, nextTooLarge, tooLargeNotice } from './heldBackNotices';
import { seedMissingRecords } from './syncRecords';
import type { BookSync } from './bookSync';

export interface CloudSyncOptions {
  baseUrl: string;
  token: string;
  userId: string;
  fetchImpl?: FetchLike;
  recordTimeoutMs?: number;
  transferTimeoutMs?: number;
  /**
   * Tells the reader what a run left out: of the library, once for each book;
   * of the service, each change held back, once; and each card of this
   * device's kept beside the version that replaced it.
   */
  tell?: (text: string) => void;
}

export interface CloudSyncClient extends BookSync {
  /** Final: aborts what is in flight; every later step fails with "Cloud account changed". */
  cancel(): void;
  downloadBook(bookId: string): Promise<Book>;
}

export function createCloudSyncClient(options: CloudSyncOptions): CloudSyncClient {
  const transport = createCloudTransport(options);
  const files = { transferTimeoutMs: options.transferTimeoutMs ?? 120_000 };

  async function runSyncItem(bookId?: string): Promise<void> {
    await transport.assertSyncCurrent(true);
    // In the host the checks wait for the pull: there they take a fraction of
    // a second, and alongside it they made the pull's large answer arrive
    // more slowly than they saved.
    let fileChecks = isNativeHost() ? null : startFileChecks(transport, bookId);
    try {
      // One read of the change log serves the whole run (none when nothing but
      // synchronisation wrote since the last): seeding adds what it writes, and
      // the pull's guarded writes settle any edit made meanwhile.
      const records = await seedMissingRecords(options.userId, bookId, await readChangeLog());
      let pushFailure: { error: unknown } | null = null;
      try {
        const tooLarge = await pushPendingRecords(transport, bookId, records, await readLeftOutVersions());
        if (tooLarge.length > 0 && options.tell) {
          const tell = options.tell;
          void nextTooLarge(tooLarge).then((found) => found && tell(tooLargeNotice(found)), () => undefined);
        }
      } catch (error) {
        pushFailure = { error };
      }
      // The pull runs after a failed push too: changes from elsewhere still arrive.
      const { leftOut, keptBeside } = await pullRemoteRecords(transport, bookId, records);
      const notice = leftOut.size > 0 ? leftOutNotice(options.userId, leftOut) : null;
      if (notice) options.tell?.(notice);
      if (keptBeside.length > 0) for (const text of await keptBesideNotices(keptBeside)) options.tell?.(text);
      if (pushFailure) throw pushFailure.error;
      fileChecks ??= startFileChecks(transport, bookId);
      await fileChecks.upload(files);
    } finally {
      fileChecks?.stop();
    }
  }

  const queue = createSyncQueue(runSyncItem);
  return {
    sync: (bookId) => queue.request(bookId),
    cancel: () => transport.cancel(),
    downloadBook: (bookId) => downloadBook(transport, files, bookId),
  };
}
