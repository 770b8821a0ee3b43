// The browser build's library store in Chromium: a library written through the
// store's own writers lives in IndexedDB `tervalon-local`, survives a reload,
// reads back unchanged and is what the library screen shows.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchChromium, runPageScript } from './chromium.mjs';
import { serveFolder } from './static-server.mjs';
import { preparedBundle } from '../prepared.mjs';

const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const OWNER = '0f0f0f0f-1111-4222-8333-444444444444';

let site;
let storeScript;

before(async () => {
  [site, storeScript] = await Promise.all([
    serveFolder(dist),
    preparedBundle('storeWithLog'),
  ]);
});

after(async () => {
  await site?.close();
});

async function withStore(page) {
  await runPageScript(page, storeScript);
}

/** Everything the store holds, with byte buffers as lists so it can cross into the test. */
function readLibrary(page) {
  return page.evaluate(async (bookId) => {
    const store = window.tervalonStore;
    const bytes = (book) => book && { ...book, bytes: Array.from(new Uint8Array(book.bytes)) };
    return {
      books: (await store.listBooks()).map(bytes),
      book: bytes(await store.getBook(bookId)),
      nodes: await store.listNodes(bookId),
      records: await store.listSyncRecords(),
      owner: await store.readLibraryOwner(),
    };
  }, '00000000-0000-4000-8000-000000000001');
}

test('a library written in the browser survives a reload and reads back unchanged', async () => {
  const browser = await launchChromium({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
  try {
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    await page.goto(`${site.origin}/`);
    await page.locator('.app').waitFor();
    await withStore(page);

    const written = await page.evaluate(async (owner) => {
      const store = window.tervalonStore;
      const book = {
        id: '00000000-0000-4000-8000-000000000001',
        title: 'Notes on Tides',
        filename: 'tides.pdf',
        format: 'pdf',
        cover: '',
        sha256: 'ab'.repeat(32),
        size: 5,
        bytes: new Uint8Array([37, 80, 68, 70, 45]).buffer,
        createdAt: 1_700_000_000_000,
        updatedAt: 1_700_000_000_001,
        position: '3',
        progress: 0.25,
      };
      const root = {
        id: '00000000-0000-4000-8000-0000000000a1',
        bookId: book.id,
        parentId: null,
        order: 0,
        title: book.title,
        createdAt: 1_700_000_000_000,
        updatedAt: 1_700_000_000_000,
        position: { x: 40, y: 80 },
      };
      const child = { ...root, id: '00000000-0000-4000-8000-0000000000a2', parentId: root.id, title: 'High water', quote: 'twice a day' };
      await store.bindLibrary(owner);
      await store.commitNewBook(book, [root, child], owner);
      await store.commitNodeEdit([root, child], [root], owner);
      const { promise, resolve } = Promise.withResolvers();
      const request = indexedDB.open('tervalon-local');
      request.onsuccess = () => {
        const db = request.result;
        const nodes = db.transaction('nodes').objectStore('nodes');
        resolve({ version: db.version, stores: [...db.objectStoreNames], nodeIndexes: [...nodes.indexNames] });
        db.close();
      };
      return promise;
    }, OWNER);
    assert.deepEqual(written, { version: 4, stores: ['bookBytes', 'books', 'meta', 'nodes', 'syncRecords'], nodeIndexes: ['bookId'] });
    const before = await readLibrary(page);

    await page.reload();
    await page.locator('.book-card .book-info strong', { hasText: 'Notes on Tides' }).waitFor();
    await withStore(page);
    const after = await readLibrary(page);

    assert.deepEqual(after, before);
    assert.deepEqual(after.book.bytes, [37, 80, 68, 70, 45]);
    assert.equal(after.book.filePath, undefined);
    assert.equal(after.owner, OWNER);
    assert.deepEqual(
      after.nodes.map((node) => [node.title, 'position' in node]),
      [['Notes on Tides', false]],
    );
    assert.deepEqual(
      after.records.map((record) => [record.type, record.deleted, record.pending, 'key' in record]),
      [
        ['book', false, true, false],
        ['node', false, true, false],
        ['node', true, true, false],
        ['position', false, true, false],
      ],
    );
  } finally {
    await browser.close();
  }
});
