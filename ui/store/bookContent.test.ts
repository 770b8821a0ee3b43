// @vitest-environment node
// A browser library keeps each book's content apart from its record: listing
// the library and saving a reading position never read or write it, and a
// library written before that moves over on its first open.
import { IDBFactory, IDBObjectStore } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as browser from './browserStore';
import { commitNewBook, commitPosition, commitBookUpdate } from './changeLog';
import { book, byteList, bytes, node, record } from './contract/fixtures';
import type { Book } from './types';

/** Every request made of the content store, by method. */
function contentRequests(): string[] {
  const seen: string[] = [];
  for (const method of ['get', 'getAll', 'getAllKeys', 'put', 'add', 'count', 'openCursor'] as const) {
    const original = IDBObjectStore.prototype[method] as (...args: unknown[]) => unknown;
    vi.spyOn(IDBObjectStore.prototype, method).mockImplementation(function (this: IDBObjectStore, ...args: unknown[]) {
      if (this.name === 'bookBytes') seen.push(method);
      return original.apply(this, args);
    } as never);
  }
  return seen;
}

/** The database as it lies, opened at whatever version it has. */
function rawDatabase(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open('tervalon-local');
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function rawValues(name: string): Promise<{ keys: IDBValidKey[]; values: unknown[] }> {
  const db = await rawDatabase();
  try {
    const store = db.transaction(name, 'readonly').objectStore(name);
    const keys = await new Promise<IDBValidKey[]>((resolve) => {
      const request = store.getAllKeys();
      request.onsuccess = () => resolve(request.result);
    });
    const values = await new Promise<unknown[]>((resolve) => {
      const request = store.getAll();
      request.onsuccess = () => resolve(request.result);
    });
    return { keys, values };
  } finally {
    db.close();
  }
}

/** A library as the version before this one wrote it: content inside the book records. */
function writeVersion3Library(books: Book[]): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open('tervalon-local', 3);
    request.onupgradeneeded = () => {
      const db = request.result;
      db.createObjectStore('books', { keyPath: 'id' });
      db.createObjectStore('nodes', { keyPath: 'id' }).createIndex('bookId', 'bookId', { unique: false });
      db.createObjectStore('syncRecords', { keyPath: 'key' });
      db.createObjectStore('meta', { keyPath: 'key' });
    };
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      const db = request.result;
      const tx = db.transaction(['books', 'nodes', 'syncRecords', 'meta'], 'readwrite');
      for (const stored of books) tx.objectStore('books').put(stored);
      tx.objectStore('nodes').put(node('n1', 'b1'));
      tx.objectStore('syncRecords').put({ ...record('book', 'b1', 'b1'), key: 'book:b1' });
      tx.objectStore('meta').put({ key: 'account-owner', value: 'owner' });
      tx.oncomplete = () => {
        db.close();
        resolve();
      };
      tx.onerror = () => reject(tx.error);
    };
  });
}

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('book content in a browser library', () => {
  it('a listing reads no content and a reading position or rename writes none; opening reads it', async () => {
    const content = bytes([37, 80, 68, 70]);
    await commitNewBook(book('b1', { bytes: content, size: 4 }), [node('n1', 'b1')]);
    await commitNewBook(book('b2', { updatedAt: 20 }), []);
    const requests = contentRequests();

    const listed = await browser.listBooks();
    const summaries = await browser.listBookSummaries();
    expect(requests).toEqual(['getAllKeys', 'getAllKeys']);
    expect(listed.map((b) => [b.id, b.bytes.byteLength, b.hasContent])).toEqual([
      ['b2', 0, false],
      ['b1', 0, true],
    ]);
    expect(summaries.map((b) => [b.id, b.hasContent])).toEqual([
      ['b2', false],
      ['b1', true],
    ]);

    // The open book carries its content into every position save; a rename starts from the listing.
    requests.length = 0;
    const opened = (await browser.getBook('b1'))!;
    expect(byteList(opened.bytes)).toEqual([37, 80, 68, 70]);
    expect(requests).toEqual(['get']);
    requests.length = 0;
    for (let page = 2; page < 6; page += 1) await commitPosition({ ...opened, position: String(page), updatedAt: 10 + page });
    const relisted = (await browser.listBooks()).find((b) => b.id === 'b1')!;
    await commitBookUpdate({ ...relisted, title: 'Renamed', updatedAt: 30 });
    expect(requests.filter((method) => method !== 'count' && method !== 'getAllKeys')).toEqual([]);

    const stored = (await browser.getBook('b1'))!;
    expect([stored.title, stored.position, byteList(stored.bytes), 'hasContent' in stored]).toEqual(['Renamed', '5', [37, 80, 68, 70], false]);
    const records = await rawValues('books');
    expect(records.values.every((value) => !('bytes' in (value as object)) && !('hasContent' in (value as object)))).toBe(true);
  });

  it('a download attaches content, a deletion and a clear take it away', async () => {
    await commitNewBook(book('b1', { size: 2 }), []);
    await commitNewBook(book('b2', { size: 2 }), []);
    expect((await browser.listBooks()).map((b) => b.hasContent)).toEqual([false, false]);

    const attached = await browser.attachBookFile(book('b1', { size: 2 }), bytes([1, 2]));
    expect(byteList(attached.bytes)).toEqual([1, 2]);
    await browser.attachBookFile(book('b2', { size: 2 }), bytes([3, 4]));
    expect(byteList((await browser.getBook('b1'))!.bytes)).toEqual([1, 2]);

    await browser.deleteBookAndNodes('b1');
    expect((await rawValues('bookBytes')).keys).toEqual(['b2']);
    await browser.clearLibrary();
    expect((await rawValues('bookBytes')).keys).toEqual([]);
  });

  it('a remote change of a stored book keeps its content; a remote book new here brings none', async () => {
    await commitNewBook(book('b1', { bytes: bytes([9]), size: 1 }), []);
    const remote = record('book', 'b1', 'b1', { updatedAt: 50, pending: false });
    await browser.commitChanges({ nodes: [], removedIds: [], records: [remote], book: book('b1', { title: 'From afar', updatedAt: 50 }), remoteGuard: remote });
    const other = record('book', 'b3', 'b3', { updatedAt: 50, pending: false });
    await browser.commitChanges({ nodes: [], removedIds: [], records: [other], book: book('b3', { updatedAt: 50 }), remoteGuard: other });

    const b1 = (await browser.getBook('b1'))!;
    expect([b1.title, byteList(b1.bytes)]).toEqual(['From afar', [9]]);
    expect(byteList((await browser.getBook('b3'))!.bytes)).toEqual([]);
  });

  it('a library of the earlier version moves its content out on first open and loses nothing', async () => {
    await writeVersion3Library([
      book('b1', { bytes: bytes([37, 80, 68, 70, 45]), size: 5, position: '7' }),
      book('b2', { bytes: new ArrayBuffer(0), filePath: null }),
      book('b3', { bytes: Uint8Array.from([1, 2, 3]).buffer, updatedAt: 30 }),
    ]);

    const listed = await browser.listBooks();
    expect(listed.map((b) => [b.id, b.hasContent, b.position ?? null])).toEqual([
      ['b3', true, null],
      ['b1', true, '7'],
      ['b2', false, null],
    ]);
    expect(byteList((await browser.getBook('b1'))!.bytes)).toEqual([37, 80, 68, 70, 45]);
    expect(byteList((await browser.getBook('b3'))!.bytes)).toEqual([1, 2, 3]);
    expect(await browser.listNodes('b1')).toEqual([node('n1', 'b1')]);
    expect((await browser.listSyncRecords()).map((r) => r.id)).toEqual(['b1']);
    expect(await browser.readLibraryOwner()).toBe('owner');

    const books = await rawValues('books');
    expect(books.values.map((value) => 'bytes' in (value as object))).toEqual([false, false, false]);
    expect((await rawValues('bookBytes')).keys).toEqual(['b1', 'b3']);
    const db = await rawDatabase();
    expect(db.version).toBe(4);
    db.close();
  });
});
