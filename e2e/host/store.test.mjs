// The interface's store in the real host: book content written through the
// store lands as a book file under books/ of the application data folder, and
// a library left in the web view's IndexedDB is moved into tervalon.sqlite once.
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { startHost } from './harness.mjs';
import { preparedBundle } from '../prepared.mjs';

let host;
let storeScript;

const content = Array.from({ length: 40000 }, (_, i) => (i * 7 + (i >> 9)) & 0xff);

function book(id, title) {
  return {
    id,
    title,
    filename: `${title}.pdf`,
    format: 'pdf',
    cover: '',
    sha256: 'cd'.repeat(32),
    size: content.length,
    createdAt: 1_700_000_000_000,
    updatedAt: 1_700_000_000_000,
  };
}

/** Loads the store's own modules into the page (built from the sources now; the app ships nothing test-only). */
async function withStore() {
  await host.execute(storeScript);
  assert.equal(await host.execute('return typeof window.tervalonStore;'), 'object');
}

/** Runs `body` (the text of an async function of the store and its arguments) in the page. */
async function inPage(body, args = []) {
  const answer = await host.executeAsync(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     (${body})(window.tervalonStore, ...args).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: error instanceof Error ? error.message : String(error) }));`,
    args,
  );
  assert.equal(answer.ok, true, answer.error);
  return answer.value;
}

async function bookFiles() {
  return (await readdir(path.join(host.appData, 'books')).catch(() => [])).sort();
}

async function reload() {
  await host.request('POST', `${host.sessionRoute}/refresh`, {});
  await host.waitForPage();
}

const nativeRow = async (table, id) => (await host.invoke('local_storage', { action: 'get', args: { table, id } })).value;

/** The page's own first store call runs the one-time move; wait until it has landed. */
async function moveLanded() {
  for (let tries = 0; tries < 200; tries += 1) {
    if (await nativeRow('meta', 'indexeddb-migrated')) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`the page never moved its browser library: ${await host.execute('return document.body.innerText;')}`);
}

/** The library screen lists the book, so the page's own store calls (and its move check) are done. */
async function libraryShows(title) {
  for (let tries = 0; tries < 200; tries += 1) {
    const titles = await host.execute(
      `return [...document.querySelectorAll('.book-card .book-info strong')].map((e) => e.textContent);`,
    );
    if (titles.includes(title)) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`the library screen never showed ${title}: ${await host.execute('return document.body.innerText;')}`);
}

before(async () => {
  [host, storeScript] = await Promise.all([
    startHost(),
    Promise.all([
      preparedBundle('hostStore'),
      preparedBundle('browserStore'),
    ]).then((scripts) => scripts.join('\n')),
  ]);
  await host.waitForPage();
  await moveLanded();
});

after(async () => {
  await host?.closeWindow();
  await host?.stop();
});

test('a book written through the store keeps its content in a book file that reads back identical', async () => {
  await withStore();
  const stored = await inPage(
    `async (store, book, content) => {
       await store.commitNewBook({ ...book, bytes: new Uint8Array(content).buffer }, []);
       const stored = await store.getBook(book.id);
       const read = await store.readBookFile(stored.filePath);
       return { ...stored, bytes: stored.bytes.byteLength, read: [...new Uint8Array(read)] };
     }`,
    [book('6f1c2a8e-9b7d-4c3e-8f21-000000000001', 'Written'), content],
  );
  assert.match(stored.filePath, /^books\/[0-9a-f-]{36}-[0-9a-f-]{36}\.bin$/);
  assert.equal(stored.bytes, 0);
  assert.deepEqual(stored.read, content);
  const onDisk = await readFile(path.join(host.appData, stored.filePath));
  assert.deepEqual([...onDisk], content);
});

test("a library in the web view's IndexedDB is moved into the native store exactly once", async () => {
  const older = book('6f1c2a8e-9b7d-4c3e-8f21-000000000002', 'From the browser');
  const owner = '0f0f0f0f-1111-4222-8333-444444444444';
  // A library as a browser build leaves it in the web view's IndexedDB, and a
  // native store that has taken none in yet: empty, without the marker.
  await withStore();
  await inPage(
    `async (_store, book, content, owner) => {
       const browser = window.tervalonBrowserStore;
       await browser.bindLibrary(owner);
       await browser.commitChanges({
         records: [{ type: 'book', id: book.id, bookId: book.id, data: null, deleted: false, updatedAt: 1, changeId: 'c', pending: true }],
         book: { ...book, bytes: new Uint8Array(content).buffer },
       });
     }`,
    [older, content, owner],
  );
  const written = '6f1c2a8e-9b7d-4c3e-8f21-000000000001';
  for (const [table, ids] of [['books', [written]], ['syncRecords', [`book:${written}`]], ['meta', ['indexeddb-migrated']]]) {
    assert.deepEqual(await host.invoke('local_storage', { action: 'remove', args: { table, ids } }), { ok: true, value: null });
  }
  const filesBefore = await bookFiles();
  const newFiles = async () => (await bookFiles()).filter((name) => !filesBefore.includes(name));
  const nativeLibrary = async () => ({
    books: (await host.invoke('local_storage', { action: 'list', args: { table: 'books' } })).value,
    owner: await nativeRow('meta', 'account-owner'),
    marker: await nativeRow('meta', 'indexeddb-migrated'),
  });

  await reload();
  await moveLanded();
  await libraryShows(older.title);
  const moved = await newFiles();
  assert.equal(moved.length, 1);
  assert.deepEqual([...(await readFile(path.join(host.appData, 'books', moved[0])))], content);
  const afterMove = await nativeLibrary();
  assert.deepEqual(afterMove.books, [{ ...older, filePath: `books/${moved[0]}` }]);
  assert.deepEqual(afterMove.owner, { key: 'account-owner', value: owner });
  assert.deepEqual(afterMove.marker, { key: 'indexeddb-migrated', value: true });
  await withStore();
  assert.deepEqual(await inPage('async () => (await window.tervalonBrowserStore.listBooks()).length'), 0);

  await reload();
  await libraryShows(older.title);
  await withStore();
  assert.deepEqual((await inPage('async (store) => store.listBooks()')).map((b) => b.title), [older.title]);
  assert.deepEqual(await newFiles(), moved);
  assert.deepEqual(await nativeLibrary(), afterMove);
});
