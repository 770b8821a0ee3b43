// The move of a browser library into the native store, against the real
// native store through its harness.
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as browser from './browserStore';
import { errorText } from '../host/errorText';
import { book, bytes, node, record } from './contract/fixtures';
import { installNativeStoreHost, storeCliPath, type NativeStoreHost } from './contract/nativeStoreHost';

const OWNER = 'aaaaaaaa-0000-4000-8000-000000000001';

/** The store modules as a freshly loaded page sees them: no move has run yet. */
async function newPage() {
  vi.resetModules();
  return {
    store: await import('./storeClient'),
    migration: await import('./migration'),
  };
}

function moveRequests(host: NativeStoreHost) {
  return host
    .storageRequests()
    .filter((c) => c.action === 'migrate' || (c.action === 'get' && c.args.id === 'indexeddb-migrated'))
    .map((c) => c.action);
}

async function browserLibrary() {
  return {
    books: (await browser.listBooks()).map((b) => b.id),
    records: (await browser.listSyncRecords()).length,
    owner: await browser.readLibraryOwner(),
  };
}

const skipNote = storeCliPath ? '' : ' (skipped: TERVALON_STORE_CLI is not set; `make ui-test` sets it)';

describe.skipIf(!storeCliPath)(`moving a browser library into the native store${skipNote}`, () => {
  let host: NativeStoreHost;
  beforeEach(() => {
    globalThis.indexedDB = new IDBFactory();
    host = installNativeStoreHost();
  });
  afterEach(() => host.uninstall());

  it('moves an empty library once; a later page only checks the marker', async () => {
    const first = await newPage();
    await first.store.listBooks();
    expect(moveRequests(host)).toEqual(['get', 'migrate']);
    const migrate = host.storageRequests().find((c) => c.action === 'migrate')!;
    expect(migrate.args).toEqual({ books: [], nodes: [], syncRecords: [], meta: [] });

    host.bridge.calls.length = 0;
    const second = await newPage();
    await second.store.listBooks();
    await second.store.listBooks();
    expect(moveRequests(host)).toEqual(['get']);
  });

  it("neither creates nor upgrades the browser's database: an older build's library at version 3 moves and stays at 3", async () => {
    const databases = async () => (await indexedDB.databases()).map(({ name, version }) => ({ name, version }));
    await (await newPage()).store.listBooks();
    expect(await databases()).toEqual([]);

    // What a browser build that kept each book's content in its record left.
    await new Promise<void>((resolve, reject) => {
      const request = indexedDB.open('tervalon-local', 3);
      request.onupgradeneeded = () => {
        const db = request.result;
        db.createObjectStore('books', { keyPath: 'id' }).put(book('b1', { bytes: bytes([4, 5]) }));
        db.createObjectStore('nodes', { keyPath: 'id' }).createIndex('bookId', 'bookId', { unique: false });
        db.createObjectStore('syncRecords', { keyPath: 'key' });
        db.createObjectStore('meta', { keyPath: 'key' });
      };
      request.onsuccess = () => {
        request.result.close();
        resolve();
      };
      request.onerror = () => reject(request.error);
    });
    await host.cli!.request('remove', { table: 'meta', ids: ['indexeddb-migrated'] });
    const { store } = await newPage();
    const [moved] = await store.listBooks();
    expect(host.readBytes(moved!.filePath!)).toEqual([4, 5]);
    expect(await databases()).toEqual([{ name: 'tervalon-local', version: 3 }]);
  });

  it('runs one move for five operations started together, all of them waiting for it', async () => {
    await browser.commitChanges({ nodes: [node('n1', 'b1')], book: book('b1', { bytes: bytes([1]) }) });
    const { store } = await newPage();
    const results = await Promise.all([
      store.listBooks(),
      store.getBook('b1'),
      store.listNodes('b1'),
      store.listSyncRecords(),
      store.readLibraryOwner(),
    ]);
    expect(moveRequests(host)).toEqual(['get', 'migrate']);
    expect(results[0].map((b) => b.id)).toEqual(['b1']);
    expect(results[1]?.filePath).toMatch(/^books\//);
    expect(results[2].map((n) => n.id)).toEqual(['n1']);
  });

  it('writes a book file for each book with content, keeps the rest as read, and empties the browser copy', async () => {
    await browser.bindLibrary(OWNER);
    await browser.commitChanges({ book: book('b2', { bytes: bytes([2, 2]) }) });
    await browser.commitChanges({ book: book('b1', { bytes: bytes([1]) }) });
    await browser.commitChanges({ book: book('b3', { filePath: 'books/b3.bin' }) });
    await browser.commitChanges({ nodes: [node('n1', 'b1')], records: [record('node', 'n1', 'b1')] });
    const { store } = await newPage();

    const books = await store.listBooks();
    const byId = Object.fromEntries(books.map((b) => [b.id, b]));
    expect(host.bookFiles()).toEqual([byId.b1!.filePath, byId.b2!.filePath].sort());
    expect(host.readBytes(byId.b1!.filePath!)).toEqual([1]);
    expect(host.readBytes(byId.b2!.filePath!)).toEqual([2, 2]);
    expect(byId.b3!.filePath).toBe('books/b3.bin');
    // A fresh UUID, not the book id, names the moved book's file.
    const uuidFile = /^books\/[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}-[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\.bin$/;
    expect(byId.b1!.filePath).toMatch(uuidFile);
    expect(byId.b2!.filePath).toMatch(uuidFile);
    const written = host.bridge.commands().filter((cmd) => cmd === 'plugin:fs|write_file').length;
    expect(written).toBe(2);
    const movedBooks = host.storageRequests().find((c) => c.action === 'migrate')!.args.books as object[];
    for (const moved of movedBooks) expect(moved).not.toHaveProperty('bytes');

    expect(await store.readLibraryOwner()).toBe(OWNER);
    expect(await store.listSyncRecords()).toEqual([{ ...record('node', 'n1', 'b1'), key: 'node:n1' }]);
    expect(await browserLibrary()).toEqual({ books: [], records: 0, owner: null });
  });

  it('leaves the browser library intact and removes the files of a refused move, then tries again', async () => {
    await host.cli!.request('put', { table: 'books', values: [book('native')] });
    await browser.bindLibrary(OWNER);
    await browser.commitChanges({ records: [record('book', 'b1', 'b1')], book: book('b1', { bytes: bytes([1]) }) });
    const { store } = await newPage();

    expect(await store.listBooks().catch(errorText)).toBe('Cannot overwrite an existing SQLite library');
    expect(host.storageRequests().some((c) => c.action === 'list')).toBe(false);
    expect(host.bridge.commands().filter((cmd) => cmd === 'plugin:fs|write_file')).toHaveLength(1);
    expect(host.bookFiles()).toEqual([]);
    expect(await browserLibrary()).toEqual({ books: ['b1'], records: 1, owner: OWNER });

    host.bridge.calls.length = 0;
    expect(await store.getBook('native').catch(errorText)).toBe('Cannot overwrite an existing SQLite library');
    expect(moveRequests(host)).toEqual(['get', 'migrate']);
    expect(host.bookFiles()).toEqual([]);
  });

  it('removes the files already written when a later book file cannot be written', async () => {
    await browser.commitChanges({ book: book('b1', { bytes: bytes([1]) }) });
    await browser.commitChanges({ book: book('b2', { bytes: bytes([2]) }) });
    let writes = 0;
    const write = host.bridge.handlers['plugin:fs|write_file']!;
    host.bridge.handlers['plugin:fs|write_file'] = (payload, options) => {
      if (++writes === 2) throw 'No space left on device (os error 28)';
      return write(payload, options);
    };
    const { store } = await newPage();
    expect(await store.listBooks().catch(errorText)).toBe('No space left on device (os error 28)');
    expect(host.bookFiles()).toEqual([]);
    expect(moveRequests(host)).toEqual(['get']);
    expect((await browserLibrary()).books).toEqual(['b1', 'b2']);
  });

  it('keeps the moved files when only emptying the browser copy fails, and empties it on the next call', async () => {
    await browser.commitChanges({ book: book('b1', { bytes: bytes([1]) }) });
    const { migration, store } = await newPage();
    const failingCleaner = () => Promise.reject(new Error('browser store busy'));
    const failure = await migration.migrateBrowserLibraryOnce(migration.readBrowserLibrary, failingCleaner).catch(errorText);
    expect(failure).toBe('browser store busy');
    expect(host.bookFiles()).toHaveLength(1);

    host.bridge.calls.length = 0;
    expect((await store.listBooks()).map((b) => b.id)).toEqual(['b1']);
    expect(moveRequests(host)).toEqual(['get']);
    expect((await browserLibrary()).books).toEqual([]);
  });

  it('counts a marker of any value as moved', async () => {
    await host.cli!.request('put', { table: 'meta', values: [{ key: 'indexeddb-migrated', value: false }] });
    await browser.commitChanges({ book: book('b1') });
    const { store } = await newPage();
    expect(await store.listBooks()).toEqual([]);
    expect(moveRequests(host)).toEqual(['get']);
    expect((await browserLibrary()).books).toEqual([]);
  });
});
