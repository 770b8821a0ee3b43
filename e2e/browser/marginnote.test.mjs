// MarginNote packages picked in the browser build in Chromium: a package of a
// PDF with a turned page, an EPUB and a source that fails becomes two books
// whose maps keep MarginNote's hierarchy, colours, dates and places, with an
// area note drawn from its page; hostile packages are refused or disarmed and
// the page stays responsive.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { preparedBundle, preparedDocuments } from '../prepared.mjs';
import {
  areaRect,
  hugePagePackage,
  sharedReferencesPackage,
  studyPackage,
  triggerPackage,
  unsupportedNotice,
  zipBombPackage,
} from '../fixtures/margin-samples.mjs';
import { launchWithPage, noticeShows, openEmptyLibrary, pickFile, returnHome as returnLibrary } from './library-page.mjs';
import { serveFolder } from './static-server.mjs';
import { runPageScript } from './chromium.mjs';

const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));

let documents;
let site;
let storeScript;
let browser;
let page;
const wasmRequests = [];

const pick = (name, bytes) => pickFile(page, name, Buffer.from(bytes));

const notice = (text) => noticeShows(page, text, 120_000);

const returnHome = () => returnLibrary(page);

/** The stored books, newest first, and the nodes of each by title. */
async function stored() {
  if (!(await page.evaluate(() => 'tervalonStore' in window))) await runPageScript(page, storeScript);
  return page.evaluate(async () => {
    const books = await window.tervalonStore.listBooks();
    return Promise.all(
      books.map(async (book) => ({
        ...book,
        bytes: book.bytes.byteLength,
        nodes: Object.fromEntries((await window.tervalonStore.listNodes(book.id)).map((node) => [node.title, node])),
      })),
    );
  });
}

/** Size and number of distinct colours of an image data URL, measured in the page. */
const measureImage = (url) =>
  page.evaluate(async (src) => {
    const image = new Image();
    image.src = src;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const colours = new Set();
    for (let i = 0; i < pixels.length && colours.size < 3; i += 4) colours.add(pixels.slice(i, i + 4).join());
    return { width: image.naturalWidth, height: image.naturalHeight, colours: colours.size };
  }, url);

before(async () => {
  documents = preparedDocuments();
  [site, storeScript] = await Promise.all([serveFolder(dist), preparedBundle('store')]);
  ({ browser, page } = await launchWithPage({ viewport: { width: 1280, height: 800 }, locale: 'en-US' }));
  page.on('request', (request) => {
    if (request.url().endsWith('.wasm') && request.url().includes('sql-wasm')) wasmRequests.push(request.url());
  });
  await openEmptyLibrary(page, site.origin);
});

after(async () => {
  await browser?.close();
  await site?.close();
});

test('a package of a PDF, an EPUB and a broken source becomes two books with their maps, the first one open', async () => {
  await pick('Study.marginpkg', await studyPackage(documents));
  await notice('Imported 2 books. These files could not be imported: broken.epub');
  await page.locator('#root .app-reading').waitFor();
  // The reading screen shows before its map has drawn its cards.
  await page.locator('.canvas-card .canvas-card-body', { hasText: 'LaTeX guide' }).first().waitFor();
  const cards = await page.locator('.canvas-card .canvas-card-body').allTextContents();
  for (const title of ['LaTeX guide', 'Chapter one', 'LaTeX for authors', 'On its side', 'Folded']) {
    assert.ok(cards.some((text) => text.includes(title)), `the card "${title}" shows: ${cards}`);
  }
  assert.ok(!cards.some((text) => text.includes('Inner')), 'a folded note hides its child');

  // The area note shows its picture, drawn from its page at twice the page's
  // size; the card shows a copy the size of its box, the card keeps the picture.
  const image = page.locator('img.canvas-card-image');
  assert.equal(await image.getAttribute('alt'), 'Figure');
  const picture = await measureImage((await stored()).find((book) => book.nodes.Figure).nodes.Figure.image);
  assert.ok(Math.abs(picture.width - 2 * areaRect.width) <= 1 && Math.abs(picture.height - 2 * areaRect.height) <= 1, JSON.stringify(picture));
  assert.ok(picture.colours > 1, 'the picture shows the page, not a blank');
  await returnHome();

  const [epub, pdf] = await stored();
  assert.deepEqual([pdf.title, pdf.filename, pdf.format, epub.title, epub.format], ['LaTeX guide', 'LaTeX Guide.pdf', 'pdf', 'Debian Reference', 'epub']);
  assert.match(pdf.cover, /^data:image\/jpeg;base64,/);
  const { 'LaTeX guide': root, 'Chapter one': chapter, 'LaTeX for authors': passage, 'On its side': side, Figure: area, Folded: folded, Inner: inner } = pdf.nodes;
  assert.deepEqual(
    [chapter, passage, side, area, folded, inner].map((node) => [node.parentId, node.order]),
    [[root.id, 0], [chapter.id, 0], [chapter.id, 1], [chapter.id, 2], [root.id, 1], [folded.id, 0]],
  );
  assert.deepEqual([chapter.collapsed, folded.collapsed], [false, true]);
  assert.deepEqual([chapter.color, chapter.sourceColor, passage.color, side.color, area.color], ['green', '#B6EFA3', 'pink', 'blue', 'yellow']);
  assert.deepEqual([chapter.createdAt, passage.createdAt], [(100_000_000 + 978_307_200) * 1000, 978_307_200_500]);
  assert.equal(side.note, 'a comment');
  assert.deepEqual([chapter.locator.page, passage.locator.page, side.locator.page, area.locator.page], [1, 3, 2, 1]);
  assert.equal(passage.locator.rects.length, 1, 'only the rects of the note’s own page');
  // Page 2 lies on its side: the rect still is a proper box, wider on the page than high.
  const [turned] = side.locator.rects;
  assert.ok(turned.x >= 0 && turned.y >= 0 && turned.height > turned.width, JSON.stringify(turned));
  assert.match(area.image, /^data:image\/png;base64,/);

  const { 'is intended to provide a broad overview': found, 'By id': byId, 'By path': byPath } = epub.nodes;
  for (const node of [found, byId, byPath]) assert.match(node.locator.cfi, /^epubcfi\(\/6\/8!/, node.title);
  assert.match(found.locator.cfi, /,/, 'a found passage is a range');
});

test('the SQL engine is fetched once for every import of the page', async () => {
  await pick('Again.marginpkg', await triggerPackage(documents));
  await notice('Imported 1 books.');
  await returnHome();
  assert.equal(wasmRequests.length, 1, wasmRequests.join(', '));
});

test('hostile packages are refused or disarmed, and the page stays responsive', async () => {
  await pick('Bomb.marginpkg', zipBombPackage(documents));
  await notice(unsupportedNotice);
  assert.equal(await page.evaluate(() => 1 + 1), 2);

  await pick('Shared.marginpkg', await sharedReferencesPackage(documents));
  await notice('Imported 1 books.');
  await page.locator('.canvas-card', { hasText: 'Shared references' }).waitFor();
  await returnHome();

  await pick('Huge.marginpkg', await hugePagePackage(documents));
  await notice('Imported 1 books.');
  await page.locator('img.canvas-card-image').first().waitFor();
  // The card shows a copy the size of its box; the picture it keeps is measured.
  const huge = (await stored()).find((book) => book.title === 'Huge page');
  const image = await measureImage(Object.values(huge.nodes).find((node) => node.image).image);
  // Half of the page, drawn within the reader's own canvas limits instead of at 400,000 pixels a side.
  assert.ok(image.width > 100 && image.width <= 4096 && image.height <= 4096, JSON.stringify(image));
  await returnHome();

  const books = await stored();
  assert.deepEqual(books.map((book) => book.title).slice(0, 3), ['Huge page', 'usrguide', 'usrguide']);
  assert.ok(books.some((book) => book.nodes['Kept by the trigger test']), 'the trigger did not rename the note');
});
