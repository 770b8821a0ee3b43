// The EPUB reader of the built browser interface in Chromium, on EPUBs that
// pandoc made from Debian's books (EPUB 3 with figures and footnote links,
// EPUB 2, Arabic right to left): the book opens, pages turn by buttons, keys
// and the wheel, the text size follows its buttons, keys and Ctrl+wheel; text excerpts by mouse, region
// excerpts by mouse and keyboard, each opened again by a tap; a change of
// the text size keeps the marks on their text and the page on its place, and
// no line spills onto the pages beside its own, nor is a word of a table cut
// where the table runs over a page break; a card's "View
// source" jumps back; the place read last comes back after reopening; a
// manual as Debian ships it (its mimetype entry late, its style sheets naming
// their own files) opens with its sheets. A
// hand-made hostile EPUB runs no script, loads nothing and goes nowhere while
// it is read and captured; nor do chapters shaped so that their own policy is
// not taken, whatever they ask for. Screenshots go to $TERVALON_SHOTS (default e2e/output).
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { preparedBundle, preparedDocuments } from '../prepared.mjs';
import {
  bookElementBox,
  bookFrameState,
  bookPageLaidOut,
  compareCfi,
  linkedSheets,
  phraseBox,
  shownWords,
  tableWords,
  wordLines,
  wordsAcrossPages,
} from '../fixtures/epub-page.mjs';
import { checkLinesWithinPages, checkTextSizeKeepsPlace } from '../fixtures/epub-text-size.mjs';
import { epubWaits } from '../fixtures/epub-waits.mjs';
import { hostileEpub, hostileLead, shapedChapters, shapedHostileEpub, startLeakWatch } from '../fixtures/hostile-epub.mjs';
import { outputDir } from '../host/harness.mjs';
import { launchChromium, mouseDrag, runPageScript } from './chromium.mjs';
import { returnHome as returnLibrary } from './library-page.mjs';
import { serveFolder } from './static-server.mjs';

const dist = process.env.TERVALON_UI_DIST ?? fileURLToPath(new URL('../../ui/dist', import.meta.url));
const shots = process.env.TERVALON_SHOTS ?? outputDir;
const phrase = 'dominated by two large software collections';

let documents;
let storeScript;
let site;
let browser;
let page;

before(async () => {
  documents = preparedDocuments();
  [site, storeScript] = await Promise.all([serveFolder(dist), preparedBundle('store')]);
  browser = await launchChromium({ viewport: { width: 1280, height: 800 } });
  page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await page.goto(`${site.origin}/`);
  await page.locator('.empty-library').waitFor();
  mkdirSync(shots, { recursive: true });
});

after(async () => {
  await browser?.close();
  await site?.close();
});

const shoot = (name) => page.screenshot({ path: join(shots, `chromium-${name}.png`) });
const readerButton = (name) => page.locator('.reader-toolbar').getByRole('button', { name, exact: true });
const toolbar = (name) => page.getByRole('toolbar', { name });

async function importBook(name, buffer = documents.bytes(name)) {
  await page.locator('input[type=file]').setInputFiles({ name, mimeType: 'application/octet-stream', buffer });
  await page.locator('#root .app-reading').waitFor({ timeout: 60_000 });
  await page.locator('.epub-region-overlay').waitFor({ timeout: 120_000 });
}

const returnHome = () => returnLibrary(page);

/** The next rendering pass of the page. */
const nextFrame = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve(true))));

/** Re-checks `check` once a rendering pass until it gives a truthy value, which it returns. */
async function until(what, check, timeoutMs = 120_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what} never came`);
    await nextFrame();
  }
}

/** Resolves once the page has run what was already queued: a task's turn, then two rendering passes. */
const settle = () =>
  page.evaluate(() => new Promise((resolve) => setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))), 0)));

const waits = epubWaits({
  run: (fn, arg) => page.evaluate(fn, arg),
  until,
  laidOut: () => page.evaluate(bookPageLaidOut),
});
const { pageLaidOut, turnPage, pageTo: pageWith, textSizeReaches } = waits;
const pageTo = (text, turns) => pageWith(text, () => page.keyboard.press('ArrowRight'), turns);

/** The reading position stored for the book of these tests (named after its file). */
const storedPlace = async () => (await stored()).find((book) => book.title === 'figures-and-notes')?.position ?? null;

/** The stored books and their nodes, read from the page's store. */
async function stored() {
  if (!(await page.evaluate(() => 'tervalonStore' in window))) await runPageScript(page, storeScript);
  return page.evaluate(async () => {
    const books = await window.tervalonStore.listBooks();
    return Promise.all(books.map(async (book) => ({ title: book.title, position: book.position, nodes: await window.tervalonStore.listNodes(book.id) })));
  });
}

const drag = (from, to) => mouseDrag(page, from, to);

/** Clicks the "View source" of the card that shows `text`, in the page: the card may lie outside the canvas's view. */
async function viewSource(text) {
  await page.evaluate((text) => {
    const card = Array.from(document.querySelectorAll('.canvas-card')).find((item) => item.textContent.includes(text));
    card.querySelector('.canvas-card-source button').click();
  }, text);
}

/** Waits for one more image card than `count`, telling the reader's alert if one shows instead. */
async function imageCardAfter(count) {
  await page.waitForFunction(
    (count) => document.querySelectorAll('.canvas-card img').length > count || document.querySelector('.reader-message'),
    count,
    { timeout: 40_000 },
  );
  const alert = await page.locator('.reader-message').allTextContents();
  assert.deepEqual(alert, []);
}

test('an EPUB 3 opens in a locked-down frame, turns pages by buttons and keys, and sizes its text', async () => {
  await importBook('figures-and-notes.epub');
  // The reader shows before its engine has made the book's frame.
  await pageLaidOut('the first page laid out');
  const state = await page.evaluate(bookFrameState);
  assert.equal(state.sandbox, 'allow-same-origin');
  assert.equal(state.address, 'about:srcdoc');
  assert.equal(state.policy, 'Content-Security-Policy');
  const first = await page.evaluate(shownWords);
  await turnPage(() => readerButton('Next page').click());
  const second = await page.evaluate(shownWords);
  assert.notEqual(second, first);
  await turnPage(() => page.keyboard.press('ArrowLeft'));
  assert.equal(await page.evaluate(shownWords), first);
  await pageTo(phrase);
  await shoot('figures-page');

  const base = (await page.evaluate(bookFrameState)).fontSize;
  for (let step = 0; step < 6; step += 1) await readerButton('Increase text size').click();
  assert.equal(await readerButton('Increase text size').isDisabled(), true);
  await textSizeReaches(`160% of ${base} px`, (large) => Math.abs(large / base - 1.6) < 0.05);
  await shoot('figures-160');
  for (let step = 0; step < 3; step += 1) await page.keyboard.press('-');
  for (let step = 0; step < 3; step += 1) await readerButton('Decrease text size').click();
  await textSizeReaches(`${base} px again`, (size) => size === base);
});

test('a mouse drag over text makes a text excerpt; a tap on its mark or a selection inside it opens that excerpt', async () => {
  const box = await pageTo(phrase);
  await drag({ x: box.left + 1, y: box.middle }, { x: box.right - 1, y: box.lastMiddle });
  const selection = toolbar('Selected-text actions');
  await selection.waitFor();
  await selection.getByRole('button', { name: 'Add Green excerpt to the mind map' }).click();
  await page.locator('.canvas-card', { hasText: phrase }).first().waitFor();
  await page.waitForSelector('.epub-stage .tervalon-highlight', { state: 'attached' });

  const again = await page.evaluate(phraseBox, phrase);
  await page.mouse.click((again.left + again.right) / 2, again.middle);
  await toolbar('Existing-excerpt actions').waitFor();
  await shoot('text-excerpt-tapped');
  await page.keyboard.press('Escape');

  const inner = await page.evaluate(phraseBox, 'two large software');
  await drag({ x: inner.left + 1, y: inner.middle }, { x: inner.right - 1, y: inner.middle });
  await toolbar('Existing-excerpt actions').waitFor();
  assert.equal(await selection.count(), 0);
  await page.keyboard.press('Escape');
});

/** What the shared text size checks drive the page with. */
const sizing = () => ({ ...waits, storedPlace, shoot, press: (name) => readerButton(name).click(), key: (name) => page.keyboard.press(name) });

test('after A+ and A− the marks lie on their text, the page keeps its place, and the next page follows in the chapter', async () => {
  await checkTextSizeKeepsPlace(sizing(), phrase);
});

test('regions drawn by mouse and by keyboard become image excerpts, and a tap on one opens it', async () => {
  await pageTo(phrase);
  const heading = await page.evaluate(bookElementBox, 'h1, h2, h3');
  // Blank space right of the heading's words: a press there starts a region.
  const start = { x: heading.right - 20, y: heading.top + 4 };
  const images = await page.locator('.canvas-card img').count();
  await drag(start, { x: start.x - 3, y: start.y + 160 });
  // The release has been handled when the drag returns; what it would show comes within the page's next passes.
  await settle();
  assert.equal(await toolbar('Selected-region actions').count(), 0, 'a drag 3 px wide is no region');
  await drag(start, { x: start.x - 260, y: start.y + 160 });
  const regionTools = toolbar('Selected-region actions');
  await regionTools.waitFor();
  await regionTools.getByRole('button', { name: 'Add Blue image excerpt to the mind map' }).click();
  await imageCardAfter(images);
  const image = await page.locator('.canvas-card img').last().evaluate((img) => img.src);
  assert.match(image, /^data:image\/jpeg;base64,/);
  writeFileSync(join(shots, 'chromium-region-mouse.jpg'), Buffer.from(image.split(',')[1], 'base64'));

  await page.locator('.epub-region-overlay').focus();
  await page.keyboard.press('Enter');
  await page.locator('.epub-region-overlay .reader-region').waitFor();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Shift+ArrowRight');
  await page.keyboard.press('Tab');
  const focused = await page.evaluate(() => document.activeElement?.getAttribute('aria-label'));
  assert.match(focused ?? '', /image excerpt to the mind map$/);
  await page.keyboard.press('Enter');
  await imageCardAfter(images + 1);
  await shoot('region-keyboard');

  // Inside the keyboard's region: 10 % in from the shown part's corner, 60 % wide, 25 % high.
  const shown = await page.locator('.epub-stage').evaluate((stage) => {
    const frame = stage.querySelector('iframe').getBoundingClientRect();
    const box = stage.getBoundingClientRect();
    const left = Math.max(frame.left, box.left);
    const top = Math.max(frame.top, box.top);
    return { left, top, width: Math.min(frame.right, box.right) - left, height: Math.min(frame.bottom, box.bottom) - top };
  });
  await page.mouse.click(shown.left + shown.width * 0.4, shown.top + shown.height * 0.2);
  await toolbar('Existing-excerpt actions').waitFor();
  await page.keyboard.press('Escape');
});

test('a card jumps back to its excerpt, and the place read last comes back when the book is opened again', async () => {
  for (let turn = 0; turn < 3; turn += 1) await turnPage(() => page.keyboard.press('ArrowRight'));
  assert.equal(await page.evaluate(phraseBox, phrase), null);
  await viewSource(phrase);
  await page.waitForFunction(phraseBox, phrase);

  await viewSource('Image excerpt');
  await page.locator('.epub-region-highlight .reader-region').waitFor();
  await shoot('image-jump');
  await readerButton('Increase text size').click();
  await viewSource('Image excerpt');
  await page.locator('.reader-source-status', { hasText: 'Returned to the image’s source.' }).waitFor();
  await readerButton('Decrease text size').click();

  // The place read last is the page after the image excerpt's: once it shows,
  // wait until the app has stored it, as the reopening reads it from there.
  const excerpt = (await stored()).flatMap((book) => book.nodes).find((node) => node.image && node.locator?.kind === 'epub').locator.cfi;
  await turnPage(() => page.keyboard.press('ArrowRight'));
  const place = await page.evaluate(shownWords);
  await until('the place of the turned page stored', async () =>
    (await stored()).some((book) => book.position?.startsWith('epubcfi(') && compareCfi(book.position, excerpt) >= 0),
  );
  await returnHome();
  await page.locator('.book-card', { hasText: 'figures-and-notes' }).locator('.book-open').click();
  await page.locator('.epub-region-overlay').waitFor();
  // The place settles after the first page shows: wait for the reopened reader to reach it.
  await until('the place read last', async () => (await page.evaluate(shownWords)) === place);
});

test('at the largest text size no line of a chapter is drawn over the pages beside its own', async () => {
  await checkLinesWithinPages(sizing());
});

test('a footnote link through the overlay shows the note; EPUB 2 and a right-to-left book open and turn', async () => {
  await pageTo('Here is a very simple example', 40);
  const link = await page.evaluate(bookElementBox, 'a.footnote');
  await turnPage(() => page.mouse.click(link.x, link.y));
  assert.ok((await page.evaluate(shownWords)).length > 0);
  await shoot('footnote');
  await returnHome();

  await importBook('debian-reference-epub2.epub');
  await pageTo('broad overview');
  await shoot('epub2');
  // The wheel on the page turns it; Ctrl with the wheel sizes the text (100 % x e^-1 is below the smallest, 75 %).
  const base = (await page.evaluate(bookFrameState)).fontSize;
  const stage = await page.locator('.epub-stage').boundingBox();
  await page.mouse.move(stage.x + stage.width / 2, stage.y + stage.height / 2);
  const before = await page.evaluate(shownWords);
  await turnPage(() => page.mouse.wheel(0, 120));
  assert.notEqual(await page.evaluate(shownWords), before);
  await page.keyboard.down('Control');
  await page.mouse.wheel(0, 100);
  await page.keyboard.up('Control');
  await textSizeReaches('the smallest size after Ctrl+wheel', (small) => Math.abs(small / base - 0.75) < 0.05);
  assert.equal(await readerButton('Decrease text size').isDisabled(), true);
  await returnHome();

  await importBook('handbook-arabic.epub');
  await pageLaidOut('the first page laid out');
  assert.equal((await page.evaluate(bookFrameState)).direction, 'rtl');
  const first = await page.evaluate(shownWords);
  await turnPage(() => page.keyboard.press('ArrowRight'));
  assert.notEqual(await page.evaluate(shownWords), first);
  await shoot('arabic');
  await returnHome();
});

/**
 * Follows every request the browser makes for the page until `stop`:
 * `settled()` waits until each has been answered or has failed, and `reached`
 * lists those to `origin` that were answered.
 */
function watchRequests(origin) {
  const unsettled = new Set();
  const reached = [];
  const onRequest = (request) => unsettled.add(request);
  const onFinished = (request) => {
    unsettled.delete(request);
    if (request.url().startsWith(origin)) reached.push(request.url());
  };
  const onFailed = (request) => unsettled.delete(request);
  browser.context.on('request', onRequest);
  browser.context.on('requestfinished', onFinished);
  browser.context.on('requestfailed', onFailed);
  return {
    reached,
    settled: () => until('every request of the page settled', () => unsettled.size === 0),
    stop() {
      browser.context.off('request', onRequest);
      browser.context.off('requestfinished', onFinished);
      browser.context.off('requestfailed', onFailed);
    },
  };
}

test('a hostile EPUB runs no script, loads nothing and goes nowhere, while read and while captured', async () => {
  const { requests, origin, close } = await startLeakWatch();
  const watch = watchRequests(origin);
  try {
    await importBook('hostile.epub', hostileEpub(origin));
    await page.waitForFunction(phraseBox, hostileLead);
    // Each press has been handled when the click returns; the next one comes
    // once the page has drawn what it showed (the first shows the hint over the page).
    for (const selector of ['#outside', '#mail', '#spaced', '#area', '#send', 'details summary']) {
      const box = await page.evaluate(bookElementBox, selector);
      await page.mouse.click(box.x, box.y);
      if (selector === '#outside') await page.locator('.reader-hint').waitFor();
      await settle();
    }
    await page.locator('.reader-hint', { hasText: 'External links in books cannot be opened yet.' }).waitFor();
    // The image map's area on its own: its link is stopped with the same hint.
    await page.locator('.reader-hint').getByRole('button', { name: 'Got it' }).click();
    const area = await page.evaluate(bookElementBox, '#mapped');
    await page.mouse.click(area.x, area.y);
    await page.locator('.reader-hint').waitFor();
    // Clicks that do not come through the overlay: the book's own default actions.
    await page.evaluate(() => {
      const book = document.querySelector('.epub-stage iframe').contentDocument;
      for (const id of ['outside', 'area', 'send']) book.getElementById(id).click();
    });
    await page.locator('.epub-region-overlay').focus();
    await page.keyboard.press('Enter');
    await toolbar('Selected-region actions').getByRole('button', { name: 'Add Pink image excerpt to the mind map' }).click();
    await imageCardAfter(0);
    // Everything the chapter would load has been tried once its document is
    // complete and its fonts have loaded or failed, and what the presses and
    // the capture asked for once every request the browser made is settled.
    await pageLaidOut('the hostile chapter loaded');
    await settle();
    await watch.settled();
    await shoot('hostile');
    const state = await page.evaluate(bookFrameState);
    assert.equal(state.address, 'about:srcdoc');
    assert.equal(state.title, 'Tervalon - Orvessa');
    assert.equal(state.frameBridge, 'undefined');
    assert.deepEqual(watch.reached, []);
    assert.deepEqual(requests, []);
  } finally {
    watch.stop();
    close();
  }
});

test('chapters whose own policy the frame does not take load nothing either, whatever kind of load they start', async () => {
  const leak = await startLeakWatch();
  const watch = watchRequests(leak.origin);
  try {
    if (await page.locator('#root .app-reading').count()) await returnHome();
    await importBook('shaped-hostile.epub', shapedHostileEpub(leak.origin));
    for (const { shape, lead } of shapedChapters) {
      await pageTo(lead);
      await pageLaidOut(`the ${shape} chapter loaded`);
      await settle();
      await watch.settled();
    }
    assert.deepEqual(watch.reached, []);
    assert.deepEqual(leak.requests, []);
    assert.equal(leak.connections(), 0);
  } finally {
    watch.stop();
    leak.close();
  }
});

test('a table header that fits its column stays whole, and a word longer than the page still breaks', async () => {
  if (await page.locator('#root .app-reading').count()) await returnHome();
  await importBook('narrow-table.epub');
  await pageTo('What the operation does');
  await shoot('narrow-table');
  for (const header of ['generateKey', 'importKey', 'exportKey']) assert.equal(await page.evaluate(wordLines, header), 1, `${header} split over lines`);
  assert.ok((await page.evaluate(wordLines, '4f1c2a9e')) > 1, 'the checksum longer than the page stayed on one line');
  assert.deepEqual(await page.evaluate(wordsAcrossPages), []);
  await returnHome();
});

test('a table that runs over a page break keeps its words whole', async () => {
  if (await page.locator('#root .app-reading').count()) await returnHome();
  await importBook('long-table.epub');
  await pageTo('What the license says');
  await shoot('long-table');
  const table = await page.evaluate(tableWords);
  assert.ok(table.pieces > 1, `the table lies on ${table.pieces} page(s)`);
  assert.deepEqual(table.cut, [], 'words of the table cut over lines');
  assert.equal(table.wide, false, 'the table was taken as wider than its page');
  await returnHome();
});

test('a book as Debian ships it, its mimetype entry late and its sheets naming their own files, opens with its sheets', async () => {
  if (await page.locator('#root .app-reading').count()) await returnHome();
  await importBook('packaging-guide.epub');
  await pageTo('Ubuntu Packaging Guide');
  const sheets = await page.evaluate(linkedSheets);
  assert.ok(sheets.length > 0 && sheets.every((sheet) => sheet.href.startsWith('blob:') && sheet.rules > 0), JSON.stringify(sheets));
  await shoot('packaging-guide');
  await returnHome();
});

