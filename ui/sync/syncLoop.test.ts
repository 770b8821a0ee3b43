// The sync loop as the application drives it: the status it shows, the open
// book re-read only when that is safe, and the download of a cloud book.
import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { bindLibrary, listSyncRecords } from '../store/storeClient';
import { commitNewBook, commitNodeEdit } from '../store/changeLog';
import type { Book, StoredNode } from '../store/types';
import { createCloudBookDownload } from './cloudBookDownload';
import type { CloudSyncClient } from './cloudSyncClient';
import { startSyncLoop, type SyncLoopHost, type SyncStatus } from './syncLoop';
import { applyRemoteRecord } from './syncRecords';
import { testBook, testNode } from './testing/libraryFixtures';

const owner = '3c4d5e6f-7a8b-4c9d-8e0f-1a2b3c4d5e6f';

beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory();
  await bindLibrary(owner);
});

// For a check that something did not happen, where there is nothing to wait for.
const settled = () => new Promise((resolve) => setTimeout(resolve, 30));

/** Waits until `runs` runs of the loop have ended, each with its last status. */
const runsEnded = (statuses: SyncStatus[], runs = 1) =>
  vi.waitFor(() => expect(statuses.filter((status) => status !== 'syncing').length).toBeGreaterThanOrEqual(runs), {
    timeout: 10_000,
  });

/** A book whose records the service already holds (none pending). */
async function syncedBook() {
  const book = testBook();
  const root = testNode(book.id);
  await commitNewBook(book, [root], owner);
  for (const record of await listSyncRecords()) await applyRemoteRecord({ ...record, pending: false }, owner);
  return { book, root };
}

function loopHost(client: Partial<CloudSyncClient>, openBookId: string | null) {
  const statuses: SyncStatus[] = [];
  const shown: { book: Book; nodes: StoredNode[] }[] = [];
  const counters = { sessionGeneration: 1, openGeneration: 1, editCounter: 0 };
  const host: SyncLoopHost & { closed: number } = {
    client: { sync: async () => {}, cancel: () => {}, downloadBook: vi.fn(), ...client } as CloudSyncClient,
    openBookId,
    counters,
    workspaceKey: () => `${owner}:${openBookId}`,
    setSyncStatus: (status) => statuses.push(status),
    setBookList: vi.fn(),
    showSyncedBook: (book, nodes) => shown.push({ book, nodes }),
    closeDeletedBook: () => {
      host.closed += 1;
    },
    closed: 0,
  };
  return { host, statuses, shown, counters };
}

describe('the sync loop', () => {
  it('shows a card added elsewhere in the open map once the book has nothing unsent', async () => {
    const { book, root } = await syncedBook();
    const card = testNode(book.id, { parentId: root.id, title: 'from the desk', updatedAt: 5_000 });
    const { host, statuses, shown } = loopHost(
      {
        sync: () =>
          applyRemoteRecord(
            { type: 'node', id: card.id, bookId: book.id, data: card, deleted: false, updatedAt: 5_000, changeId: 'c', pending: false },
            owner,
          ),
      },
      book.id,
    );
    const stop = startSyncLoop(host);
    await runsEnded(statuses);
    stop();
    expect(statuses).toEqual(['syncing', 'synced']);
    expect(shown.at(-1)?.nodes.map((node) => node.title).sort()).toEqual(['Card', 'from the desk']);
  });

  it('leaves the open map alone while the book has unsent changes, or when an edit came during the run', async () => {
    const { book, root } = await syncedBook();
    await commitNodeEdit([root], [{ ...root, title: 'unsent' }], owner);
    const pending = loopHost({}, book.id);
    const stopPending = startSyncLoop(pending.host);
    await runsEnded(pending.statuses);
    stopPending();
    expect(pending.shown).toEqual([]);
    expect(pending.host.setBookList).toHaveBeenCalled();

    for (const record of await listSyncRecords()) await applyRemoteRecord({ ...record, pending: false }, owner);
    const edited = loopHost({}, book.id);
    edited.host.client.sync = async () => {
      edited.counters.editCounter += 1;
    };
    const stop = startSyncLoop(edited.host);
    await runsEnded(edited.statuses);
    stop();
    expect(edited.shown).toEqual([]);
    expect(edited.statuses).toEqual(['syncing', 'synced']);
  });

  it('closes the open book deleted elsewhere', async () => {
    const { book } = await syncedBook();
    const { host, statuses } = loopHost(
      {
        sync: () =>
          applyRemoteRecord({ type: 'book', id: book.id, bookId: book.id, data: null, deleted: true, updatedAt: 9_000, changeId: 'd', pending: false }, owner),
      },
      book.id,
    );
    const stop = startSyncLoop(host);
    await runsEnded(statuses);
    stop();
    expect(host.closed).toBe(1);
  });

  it('ends failed when the sync fails, runs again when the browser is back online, and leaves the status after a sign-out', async () => {
    const sync = vi.fn().mockRejectedValue(new Error('offline'));
    const { host, statuses, counters } = loopHost({ sync }, null);
    const stop = startSyncLoop(host);
    await runsEnded(statuses);
    expect(statuses).toEqual(['syncing', 'failed']);

    sync.mockResolvedValue(undefined);
    window.dispatchEvent(new Event('online'));
    await runsEnded(statuses, 2);
    expect(statuses).toEqual(['syncing', 'failed', 'syncing', 'synced']);

    let finish!: () => void;
    sync.mockReturnValue(new Promise<void>((resolve) => (finish = resolve)));
    window.dispatchEvent(new Event('online'));
    counters.sessionGeneration += 1;
    finish();
    await settled();
    stop();
    expect(statuses.at(-1)).toBe('syncing');
  });
});

describe('downloading a cloud book', () => {
  function downloadHost(client: Partial<CloudSyncClient> | null) {
    const notices: string[] = [];
    const downloading: (string | null)[] = [];
    const host = {
      syncClient: () => (client ? ({ sync: vi.fn(), cancel: vi.fn(), ...client } as CloudSyncClient) : null),
      counters: { sessionGeneration: 1, downloadGeneration: 0 },
      setDownloadingBookId: (id: string | null) => downloading.push(id),
      setBookList: vi.fn(),
      showNotice: (text: string) => notices.push(text),
    };
    return { download: createCloudBookDownload(host), notices, downloading, host };
  }

  it('asks a signed-out reader to sign in and sends nothing', async () => {
    const { download, notices, downloading } = downloadHost(null);
    await download('b1');
    expect(notices).toEqual(['Sign in before downloading this book.']);
    expect(downloading).toEqual([]);
  });

  it('reports only the latest of two downloads; the earlier one still completes', async () => {
    const finishes: (() => void)[] = [];
    const downloadBook = vi.fn(() => new Promise<Book>((resolve) => finishes.push(() => resolve(testBook()))));
    const { download, notices, downloading, host } = downloadHost({ downloadBook });
    const first = download('b1');
    const second = download('b2');
    finishes[0]!();
    await first;
    expect(notices).toEqual([]);
    expect(downloading).toEqual(['b1', 'b2']);
    finishes[1]!();
    await second;
    expect(notices).toEqual(['Book downloaded. You can start reading.']);
    expect(downloading).toEqual(['b1', 'b2', null]);
    expect(host.setBookList).toHaveBeenCalledTimes(1);
    expect(downloadBook).toHaveBeenCalledTimes(2);
  });

  it('says a failed download failed', async () => {
    const { download, notices, downloading } = downloadHost({ downloadBook: vi.fn().mockRejectedValue(new Error('Cloud request failed (500)')) });
    await download('b1');
    expect(notices).toEqual(['Download failed. Please try again later.']);
    expect(downloading).toEqual(['b1', null]);
  });
});
