// A large new book goes into the library in batches. Stopped between two of
// them (its page gone, the account changed), it leaves nothing once the next
// page has started: no book, card, record or book file, in either store; the
// same book added again then goes in whole. The browser's store runs against
// fake IndexedDB, the host's against the real native store through its harness.
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { book, bytes, node } from './contract/fixtures';
import { installNativeStoreHost, storeCliPath, type NativeStoreHost } from './contract/nativeStoreHost';

/** The store modules as a freshly loaded page sees them. */
async function newPage() {
  vi.resetModules();
  return {
    store: await import('./storeClient'),
    changeLog: await import('./changeLog'),
    unfinished: await import('./unfinishedImports'),
  };
}

type Page = Awaited<ReturnType<typeof newPage>>;

/** Everything of the library a listing or the disk shows, and what is marked unfinished. */
async function library(page: Page, host: NativeStoreHost | undefined) {
  return {
    books: (await page.store.listBooks()).map((b) => b.id),
    nodes: (await page.store.listAllNodes()).length,
    records: (await page.store.listSyncRecords()).length,
    unfinished: await page.store.listUnfinishedBooks(),
    files: host ? host.bookFiles() : [],
  };
}

const empty = { books: [], nodes: 0, records: 0, unfinished: [], files: [] };

/** Two full batches and one card more: the book's third batch completes it. */
const total = 2_001;
const cards = (bookId: string) => Array.from({ length: total }, (_, n) => node(`${bookId}-${String(n).padStart(5, '0')}`, bookId));
const draft = () => book('b1', { bytes: bytes([1, 2, 3]) });

/** A page's own lock manager, as a browser gives each page of one origin a share of the same one. */
function installLocks() {
  const held = new Set<string>();
  const locks = {
    async request<T>(name: string, work: () => Promise<T>): Promise<T> {
      held.add(name);
      try {
        return await work();
      } finally {
        held.delete(name);
      }
    },
    query: async () => ({ held: [...held].map((name) => ({ name })) }),
  };
  Object.defineProperty(navigator, 'locks', { value: locks, configurable: true });
  return held;
}

const backends = storeCliPath ? (['browser', 'native'] as const) : (['browser'] as const);

describe.each(backends)('a new book stopped between two of its batches, in the %s store', (backend) => {
  let host: NativeStoreHost | undefined;
  beforeEach(() => {
    globalThis.indexedDB = new IDBFactory();
    host = backend === 'native' ? installNativeStoreHost() : undefined;
  });
  afterEach(async () => {
    await host?.uninstall();
    delete (navigator as { locks?: unknown }).locks;
  });

  it('leaves nothing once the next page has started when its page went there; the book then goes in whole', async () => {
    const first = await newPage();
    // The page goes once its first batch is stored: nothing of it runs again.
    void first.changeLog.commitNewBook(draft(), cards('b1'), undefined, undefined, () => new Promise<void>(() => {}));
    await vi.waitFor(async () => expect(await first.store.listUnfinishedBooks()).toEqual(['b1']), { timeout: 60_000, interval: 20 });
    expect((await library(first, host)).books).toEqual([]);

    const next = await newPage();
    expect(await next.unfinished.sweepUnfinishedImports()).toEqual(['b1']);
    expect(await library(next, host)).toEqual(empty);

    await next.changeLog.commitNewBook(draft(), cards('b1'));
    const whole = await library(next, host);
    expect(whole).toMatchObject({ books: ['b1'], nodes: total, records: total + 1, unfinished: [] });
    expect(whole.files).toHaveLength(backend === 'native' ? 1 : 0);
  }, 120_000);

  it('takes away what its first batch stored when the account changed there, and fails with that', async () => {
    const page = await newPage();
    const signedOut = () => {
      throw new Error('Account changed');
    };
    await expect(page.changeLog.commitNewBook(draft(), cards('b1'), undefined, undefined, signedOut)).rejects.toThrow('Account changed');
    expect(await library(page, host)).toEqual(empty);
  }, 120_000);

  it("is left alone by another page's start while its own page still stores it", async () => {
    const held = installLocks();
    const importing = await newPage();
    let release = () => {};
    const paused = new Promise<void>((resolve) => (release = resolve));
    const stored = importing.changeLog.commitNewBook(draft(), cards('b1'), undefined, undefined, () => paused);
    await vi.waitFor(async () => expect(await importing.store.listUnfinishedBooks()).toEqual(['b1']), { timeout: 60_000, interval: 20 });
    expect(held).toEqual(new Set(['tervalon-import:b1']));

    const other = await newPage();
    expect(await other.unfinished.sweepUnfinishedImports()).toEqual([]);
    release();
    await stored;
    expect(await library(other, host)).toMatchObject({ books: ['b1'], nodes: total, records: total + 1, unfinished: [] });
  }, 120_000);
});
