// A book with its map as a package in the browser build in Chromium: a real
// PDF imported, given a text excerpt and an image excerpt, exported from its
// card's menu as a download, and picked again in the file input, where it
// comes back as a second book with the same map under new identities; bad
// packages are refused with the message of the check they fail. A large map
// whose page is reloaded between two of the batches it is stored in leaves
// nothing behind, the reader is told so on the load after, and it goes in
// whole when added again. A map at its bound refuses one more card in the
// bound's words, and its own package brings it back whole. An export never
// downloads a package cut short: not when its page is left mid-way, nor when
// its stored document is shorter than its record. SVG pictures whose
// drawing costs without end, as card pictures and as the cover, show as
// placeholders while the page stays responsive.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { preparedBundle, preparedDocuments } from '../prepared.mjs';
import { launchWithPage, noticeShows, openEmptyLibrary, pickFile, returnHome as returnLibrary } from './library-page.mjs';
import { addBothExcerpts, assertSameMap, largePackage } from './package-sample.mjs';
import { patternBomb, styledDrawing, svgUrl, useBomb } from '../fixtures/picture-bombs.mjs';
import { packageCards, packageTitle, picturesPackage } from '../fixtures/pictures-package.mjs';
import { serveFolder } from './static-server.mjs';
import { runPageScript } from './chromium.mjs';

const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const restored = 'The book and reading work have been restored.';

let documents;
let site;
let mapScript;
let browser;
let page;

const notice = (text) => noticeShows(page, text, 60_000);

const pick = (name, buffer) => pickFile(page, name, buffer);

async function inPage(fn, arg) {
  if (!(await page.evaluate(() => 'tervalonMap' in window))) await runPageScript(page, mapScript);
  return page.evaluate(fn, arg);
}

const storedBooks = () => inPage(() => window.tervalonMap.listBooks().then((books) => books.map(({ bytes: _bytes, ...book }) => book)));
const storedNodes = (bookId) => inPage((id) => window.tervalonMap.listNodes(id), bookId);

const returnHome = () => returnLibrary(page);

before(async () => {
  documents = preparedDocuments();
  [site, mapScript] = await Promise.all([serveFolder(dist), preparedBundle('map')]);
  ({ browser, page } = await launchWithPage({ viewport: { width: 1280, height: 800 }, locale: 'en-US', acceptDownloads: true }));
  await openEmptyLibrary(page, site.origin);
});

after(async () => {
  await browser?.close();
  await site?.close();
});

let packageBytes;

/** Exports the (first) book of this title from its card's menu; resolves with the download. */
async function exportedDownload(title) {
  // The notice shows as the download starts and hides 4.2 s later, which on a
  // loaded machine can be before the test hears of the download: both are
  // waited for from before the click.
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    notice('The book and reading work have been exported.'),
    page
      .getByRole('button', { name: `More actions for ${title}` })
      .first()
      .click()
      .then(() => page.getByRole('button', { name: 'Export book' }).click()),
  ]);
  return download;
}

test('a book with text and image excerpts is exported as a download and restored from it with new ids', async () => {
  const pdf = documents.bytes('usrguide.pdf');
  await pick('usrguide.pdf', pdf);
  await notice('Added to your bookshelf. Start reading.');
  await returnHome();
  const [book] = await storedBooks();
  const original = await addBothExcerpts(inPage, book.id, 'usrguide');
  assert.equal(original.length, 3);

  const download = await exportedDownload('usrguide');
  const name = download.suggestedFilename();
  assert.match(name, /^usrguide_\d{8}_\d{6}_\d{3}\.tervalon$/);
  packageBytes = readFileSync(await download.path());

  const written = JSON.parse(packageBytes.toString('utf8'));
  assert.deepEqual(Object.keys(written), ['format', 'version', 'book', 'documentBase64', 'nodes']);
  assert.equal(Buffer.from(written.documentBase64, 'base64').equals(pdf), true);
  assert.equal(written.book.sha256, book.sha256);
  assert.equal('id' in written.book || 'filePath' in written.book || 'bytes' in written.book, false);
  // Every card as the store lists it, under its own ids.
  assert.deepEqual(written.nodes, original);

  // The same document is on the shelf: the import asks, and a confirmation keeps a second copy.
  await pick(name, packageBytes);
  const question = page.getByRole('dialog');
  await question.waitFor();
  assert.match(await question.locator('p').textContent(), /^“usrguide” is already on your bookshelf\. .*keep the imported work as a separate copy\.$/);
  await question.getByRole('button', { name: 'Confirm' }).click();
  await notice(restored);
  await page.locator('#root .app-reading').waitFor();
  // The image excerpt shows its picture, named by its title.
  await page.locator('img.canvas-card-image[alt="The title block"]').waitFor();
  assert.equal(await page.locator('.canvas-card-body', { hasText: 'LaTeX for authors' }).count(), 1);

  const books = await storedBooks();
  assert.equal(books.length, 2);
  const copy = books.find((listed) => listed.id !== book.id);
  assert.equal(copy.title, 'usrguide');
  assert.equal(copy.sha256, book.sha256);
  assertSameMap(original, await storedNodes(copy.id), copy.id);
  await returnHome();
});

test('a package whose document is on the shelf, declined at the question, opens the book there', async () => {
  const before = await storedBooks();
  await pick('usrguide.tervalon', packageBytes);
  await page.getByRole('dialog').getByRole('button', { name: 'Cancel' }).click();
  await page.locator('#root .app-reading').waitFor();
  assert.equal((await storedBooks()).length, before.length);
  await returnHome();
});

test('a bad package is refused with the message of its check, and nothing is stored', async () => {
  const count = (await storedBooks()).length;
  const good = JSON.parse(packageBytes.toString('utf8'));
  const changed = (change) => {
    const copy = structuredClone(good);
    change(copy);
    return Buffer.from(JSON.stringify(copy));
  };
  for (const [what, bytes, message] of [
    ['no JSON', Buffer.from('%PDF-1.7'), 'Invalid .tervalon file.'],
    ['version "1"', changed((w) => (w.version = '1')), 'Unsupported .tervalon file.'],
    ['a wrong checksum', changed((w) => (w.book.sha256 = w.book.sha256.toUpperCase())), 'Source document does not match its checksum.'],
    ['a second main root', changed((w) => (w.nodes.find((n) => n.image).parentId = '')), 'Invalid mind map structure.'],
    ['an image from the network', changed((w) => (w.nodes.find((n) => n.image).image = 'https://example.invalid/a.jpg')), 'Invalid mind map.'],
    // More cards than a map may hold.
    ['a chain of 50,000 cards', changed((w) => {
      const root = w.nodes.find((n) => n.parentId === null).id;
      for (let n = 0; n < 50_000; n += 1) w.nodes.push({ id: `chain-${n}`, parentId: n === 0 ? root : `chain-${n - 1}`, title: `Step ${n}` });
    }), "This book's map has more than 20,000 cards."],
  ]) {
    await pick(`bad ${what}.tervalon`, bytes);
    await notice(`Import failed: ${message}`);
  }
  assert.equal((await storedBooks()).length, count);
});

/**
 * The browser's library read past the store's own code: how many records each
 * of its stores holds (`count`), or every stored document cut short by
 * `cut` bytes, as a disk's fault would leave it.
 */
const libraryDatabase = (change) =>
  page.evaluate(
    ({ cut }) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open('tervalon-local');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const settle = (promise) =>
            promise.then((value) => {
              db.close();
              resolve(value);
            }, reject);
          if (cut) {
            const tx = db.transaction('bookBytes', 'readwrite');
            const walk = tx.objectStore('bookBytes').openCursor();
            walk.onsuccess = () => {
              const at = walk.result;
              if (!at) return;
              // A book's bytes are stored as a Blob; an older library's as a buffer.
              const size = at.value instanceof Blob ? at.value.size : at.value.byteLength;
              at.update(at.value.slice(0, size - cut));
              at.continue();
            };
            settle(new Promise((done, failed) => ((tx.oncomplete = done), (tx.onerror = () => failed(tx.error)))));
            return;
          }
          const tx = db.transaction(['books', 'nodes', 'syncRecords', 'meta', 'bookBytes'], 'readonly');
          const count = (name, range) => new Promise((done) => (tx.objectStore(name).count(range).onsuccess = (event) => done(event.target.result)));
          settle(
            Promise.all([
              count('books'),
              count('nodes'),
              count('syncRecords'),
              count('bookBytes'),
              count('meta', IDBKeyRange.bound('unfinished-import:', 'unfinished-import:\uffff')),
            ]).then(([books, nodes, records, contents, unfinished]) => ({ books, nodes, records, contents, unfinished })),
          );
        };
      }),
    change ?? {},
  );

const libraryRows = () => libraryDatabase();

test('a large map whose page was reloaded between two of its batches leaves nothing, and goes in whole when added again', async () => {
  const cards = 12_000;
  const bytes = largePackage(cards);
  const before = await libraryRows();
  await pick('Rivers.tervalon', bytes);
  // The page yields between two batches: the count shows, and the reader reloads then.
  const counted = await page.locator('.toast', { hasText: /^Importing cards… [\d,]+ of 12,000$/ }).textContent({ timeout: 120_000 });
  await page.reload();
  assert.notEqual(counted, 'Importing cards… 12,000 of 12,000', 'the page went before the last batch');
  await page.locator('.app-library').waitFor();
  // The reload was the reader's own: nothing stopped unexpectedly.
  await notice('The app was closed or reloaded while importing “Rivers.tervalon”, so that import did not finish: add the book again. Your saved work is safe.');

  const deadline = Date.now() + 60_000;
  while (JSON.stringify(await libraryRows()) !== JSON.stringify(before)) {
    assert.ok(Date.now() < deadline, `the stopped import left ${JSON.stringify(await libraryRows())}, not ${JSON.stringify(before)}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }

  await pick('Rivers.tervalon', bytes);
  await notice(restored);
  assert.deepEqual(await libraryRows(), {
    books: before.books + 1,
    nodes: before.nodes + cards,
    records: before.records + cards + 1,
    contents: before.contents + 1,
    unfinished: 0,
  });
});

test('a map at its bound: one more card is refused with the bound named, and the map goes out as a package and comes back whole', async () => {
  // The book's own card and 20,000 more. Its document is already on the shelf: the import asks.
  const pickConfirmed = async (name, bytes) => {
    await pick(name, bytes);
    await page.getByRole('dialog').getByRole('button', { name: 'Confirm' }).click();
    await notice(restored);
  };
  const full = 20_001;
  const written = JSON.parse(largePackage(full).toString('utf8'));
  written.book.title = 'Full map';
  await pickConfirmed('Full.tervalon', Buffer.from(JSON.stringify(written)));
  const [imported] = await storedBooks();
  assert.equal((await storedNodes(imported.id)).length, full);

  await page.locator('#root .app-reading').waitFor();
  await page.getByRole('button', { name: 'Add topic' }).click();
  await notice("This book's map has more than 20,000 cards.");
  assert.equal((await storedNodes(imported.id)).length, full);
  await returnHome();

  const download = await exportedDownload('Full map');
  await pickConfirmed(download.suggestedFilename(), readFileSync(await download.path()));
  const [again] = await storedBooks();
  assert.notEqual(again.id, imported.id);
  assert.equal((await storedNodes(again.id)).length, full);
});

test('a page left while its export reads the book downloads nothing, and the next export downloads the whole package', async () => {
  if ((await page.locator('#root .app-reading').count()) > 0) await returnHome();
  const downloads = [];
  const counted = (download) => downloads.push(download.suggestedFilename());
  page.on('download', counted);
  // The export's read of the stored document never answers: the page is left while it waits.
  await page.evaluate(() => {
    const held = (window.__heldContent = { reads: 0 });
    const get = IDBObjectStore.prototype.get;
    IDBObjectStore.prototype.get = function (...args) {
      const request = get.apply(this, args);
      if (this.name !== 'bookBytes') return request;
      held.reads += 1;
      Object.defineProperty(request, 'onsuccess', { configurable: true, get: () => null, set: () => {} });
      return request;
    };
  });
  await page.getByRole('button', { name: 'More actions for usrguide' }).first().click();
  await page.getByRole('button', { name: 'Export book' }).click();
  await page.waitForFunction(() => window.__heldContent.reads > 0);
  await page.reload();
  await page.locator('.app-library').waitFor();
  page.off('download', counted);
  assert.deepEqual(downloads, []);

  const download = await exportedDownload('usrguide');
  const written = JSON.parse(readFileSync(await download.path(), 'utf8'));
  assert.ok(Buffer.from(written.documentBase64, 'base64').equals(documents.bytes('usrguide.pdf')), 'the package holds the whole document');
});

test('a book whose stored document was cut short is not exported, and nothing is downloaded', async () => {
  if ((await page.locator('#root .app-reading').count()) > 0) await returnHome();
  await libraryDatabase({ cut: 1000 });
  const downloads = [];
  const counted = (download) => downloads.push(download.suggestedFilename());
  page.on('download', counted);
  await page.getByRole('button', { name: 'More actions for usrguide' }).first().click();
  await Promise.all([notice('Export failed: The book’s file on this device is incomplete.'), page.getByRole('button', { name: 'Export book' }).click()]);
  page.off('download', counted);
  assert.deepEqual(downloads, []);
});

test('SVG pictures that repeat themselves without end show as placeholders, as cards and as the cover, and the page keeps answering', async () => {
  // The longest the page's thread went without running a timer, from before the pick.
  await page.evaluate(() => {
    window.__longestGap = 0;
    let last = performance.now();
    window.__gapTicker = setInterval(() => {
      const now = performance.now();
      window.__longestGap = Math.max(window.__longestGap, now - last);
      last = now;
    }, 20);
  });
  const bomb = useBomb();
  await pick('Pictures.tervalon', picturesPackage({ cover: svgUrl(bomb), pictures: [svgUrl(bomb), svgUrl(bomb, true), svgUrl(patternBomb()), svgUrl(styledDrawing())] }));
  // The package's document is on the shelf when the earlier cases ran: the import asks. The
  // notice is the same words as the last restore's, so the map's cards are what is waited for.
  const question = page.getByRole('dialog').getByRole('button', { name: 'Confirm' });
  const drawn = page.locator('.react-flow__node img.canvas-card-image[alt="Fourth card"]');
  await Promise.race([drawn.waitFor(), question.click().then(() => drawn.waitFor())]);
  const cards = page.locator('.react-flow__node');
  assert.equal(await cards.count(), packageCards + 1);
  assert.equal(await page.locator('.react-flow__node .canvas-card-image-withheld').count(), 3, 'the three bombs are placeholders');
  assert.equal(await page.locator('.react-flow__node img.canvas-card-image').count(), 1, 'the plain drawing is shown');
  await returnHome();
  const card = page.locator('.book-card', { hasText: packageTitle });
  await card.locator('.book-cover-title').waitFor();
  assert.equal(await card.locator('img').count(), 0, 'the cover is not given to an image');
  const longestGap = await page.evaluate(() => {
    clearInterval(window.__gapTicker);
    return window.__longestGap;
  });
  // Each bomb kept Chromium's page busy for minutes; a loaded machine may hold it a few seconds.
  assert.ok(longestGap < 5_000, `the page did not answer for ${longestGap.toFixed(0)} ms`);
});
