// The library card's download of a book that lives only in the service.
import { translate } from '../l10n';
import { listBooks } from '../store/storeClient';
import type { Book } from '../store/types';
import type { CloudSyncClient } from './cloudSyncClient';
import { downloadThenReload } from './downloadThenReload';

/** What the download reads and changes of the application session. */
export interface DownloadSession {
  syncClient(): CloudSyncClient | null;
  readonly counters: { readonly sessionGeneration: number; downloadGeneration: number };
  setDownloadingBookId(id: string | null): void;
  setBookList(books: Book[]): void;
  showNotice(text: string): void;
}

export function createCloudBookDownload(host: DownloadSession): (bookId: string) => Promise<void> {
  return async (bookId) => {
    const client = host.syncClient();
    if (!client) {
      host.showNotice(translate('app.a76ddcd38317'));
      return;
    }
    const session = host.counters.sessionGeneration;
    host.counters.downloadGeneration += 1;
    const request = host.counters.downloadGeneration;
    host.setDownloadingBookId(bookId);
    // A later request makes this one stale: its file is still attached, but only the latest reports.
    await downloadThenReload({
      id: bookId,
      download: (id) => client.downloadBook(id),
      readLibrary: listBooks,
      isCurrent: () => host.counters.sessionGeneration === session && host.counters.downloadGeneration === request,
      publish: (books) => {
        host.setBookList(books);
        host.showNotice(translate('app.a8121d40baf3'));
      },
      failed: () => host.showNotice(translate('app.3358a5910ca1')),
      finished: () => host.setDownloadingBookId(null),
    });
  };
}
