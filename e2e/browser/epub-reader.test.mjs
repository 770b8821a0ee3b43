// The EPUB reader of the built browser interface in Chromium, on EPUBs that
// pandoc made from Debian's books (EPUB 3 with figures and footnote links,
// EPUB 2, Arabic right to left): the book opens, pages turn by buttons, keys
// and the wheel, the text size follows its buttons, keys and Ctrl+wheel; text excerpts by mouse, region
// excerpts by mouse and keyboard, each opened again by a tap; a card's "View
// source" jumps back; the place read last comes back after reopening. A
// hand-made hostile EPUB runs no script, loads nothing and goes nowhere while
// it is read and captured. Screenshots go to $TERVALON_SHOTS (default /tmp/shots-17).
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { preparedDocuments } from '../prepared.mjs';
import { bookElementBox, bookFrameState, phraseBox, shownWords } from '../fixtures/epub-page.mjs';
import { hostileEpub, hostileLead, startLeakWatch } from '../fixtures/hostile-epub.mjs';
import { launchChromium } from './chromium.mjs';
import { returnHome as returnLibrary } from './library-page.mjs';
import { serveFolder } from './static-server.mjs';

const dist = process.env.TERVALON_UI_DIST ?? fileURLToPath(new URL('../../ui/dist', import.meta.url));
const shots = process.env.TERVALON_SHOTS ?? '/tmp/shots-17';
const phrase = 'dominated by two large software collections';

let documents;
let site;
let browser;
let page;

before(async () => {
  documents = preparedDocuments();
  site = await serveFolder(dist);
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
  await page.locator('.app-reading').waitFor({ timeout: 60_000 });
  await page.locator('.epub-region-overlay').waitFor({ timeout: 120_000 });
}

const returnHome = () => returnLibrary(page);

/** Turns pages forward until the phrase shows; its box. Each turn waits for the page to change. */
async function pageTo(text, turns = 12) {
  const seen = [];
  for (let turn = 0; turn <= turns; turn += 1) {
    // A page just shown may still be laid out: look a few times before turning on.
    for (let look = 0; look < 8; look += 1) {
      const box = await page.evaluate(phraseBox, text);
      if (box) return box;
      await page.waitForTimeout(100);
    }
    const before = await page.evaluate(shownWords);
    seen.push(before.slice(0, 60));
    await page.keyboard.press('ArrowRight');
    // A turn into the next section shows no page for a moment: wait for words that differ.
    for (let wait = 0; wait < 30; wait += 1) {
      const now = await page.evaluate(shownWords);
      if (now !== '' && now !== before) break;
      await page.waitForTimeout(100);
    }
  }
  throw new Error(`"${text}" never showed; the pages began: ${JSON.stringify(seen)}`);
}

async function drag(from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 4 });
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
}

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
  const state = await page.evaluate(bookFrameState);
  assert.equal(state.sandbox, 'allow-same-origin');
  assert.equal(state.address, 'about:srcdoc');
  assert.equal(state.policy, 'Content-Security-Policy');
  const first = await page.evaluate(shownWords);
  await readerButton('Next page').click();
  await page.waitForTimeout(400);
  const second = await page.evaluate(shownWords);
  assert.notEqual(second, first);
  await page.keyboard.press('ArrowLeft');
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(shownWords), first);
  await pageTo(phrase);
  await shoot('figures-page');

  const base = (await page.evaluate(bookFrameState)).fontSize;
  for (let step = 0; step < 6; step += 1) await readerButton('Increase text size').click();
  assert.equal(await readerButton('Increase text size').isDisabled(), true);
  await page.waitForTimeout(300);
  const large = (await page.evaluate(bookFrameState)).fontSize;
  assert.ok(Math.abs(large / base - 1.6) < 0.05, `${base} px at 100%, ${large} px at 160%`);
  await shoot('figures-160');
  for (let step = 0; step < 3; step += 1) await page.keyboard.press('-');
  for (let step = 0; step < 3; step += 1) await readerButton('Decrease text size').click();
  await page.waitForTimeout(300);
  assert.equal((await page.evaluate(bookFrameState)).fontSize, base);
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

test('regions drawn by mouse and by keyboard become image excerpts, and a tap on one opens it', async () => {
  await pageTo(phrase);
  const heading = await page.evaluate(bookElementBox, 'h1, h2, h3');
  // Blank space right of the heading's words: a press there starts a region.
  const start = { x: heading.right - 20, y: heading.top + 4 };
  const images = await page.locator('.canvas-card img').count();
  await drag(start, { x: start.x - 3, y: start.y + 160 });
  await page.waitForTimeout(200);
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
  await page.locator('.epub-region-overlay .pdf-region-selection').waitFor();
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
  for (let turn = 0; turn < 3; turn += 1) await page.keyboard.press('ArrowRight');
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(phraseBox, phrase), null);
  await viewSource(phrase);
  await page.waitForFunction(phraseBox, phrase);

  await viewSource('Image excerpt');
  await page.locator('.epub-region-highlight .pdf-region-selection').waitFor();
  await shoot('image-jump');
  await readerButton('Increase text size').click();
  await viewSource('Image excerpt');
  await page.locator('.reader-source-status', { hasText: 'Returned to the image’s source.' }).waitFor();
  await readerButton('Decrease text size').click();

  await page.keyboard.press('ArrowRight');
  await page.waitForTimeout(500);
  const place = await page.evaluate(shownWords);
  await returnHome();
  await page.locator('.book-card', { hasText: 'figures-and-notes' }).locator('.book-open').click();
  await page.locator('.epub-region-overlay').waitFor();
  // The place settles after the first page shows: wait for the reopened reader to reach it.
  for (let tries = 0; tries < 20 && (await page.evaluate(shownWords)) !== place; tries += 1) await page.waitForTimeout(200);
  assert.equal(await page.evaluate(shownWords), place);
});

test('a footnote link through the overlay shows the note; EPUB 2 and a right-to-left book open and turn', async () => {
  await pageTo('Here is a very simple example', 40);
  const link = await page.evaluate(bookElementBox, 'a.footnote');
  await page.mouse.click(link.x, link.y);
  await page.waitForTimeout(600);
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
  await page.mouse.wheel(0, 120);
  for (let wait = 0; wait < 30 && (await page.evaluate(shownWords)) === before; wait += 1) await page.waitForTimeout(100);
  assert.notEqual(await page.evaluate(shownWords), before);
  await page.waitForTimeout(300);
  await page.keyboard.down('Control');
  await page.mouse.wheel(0, 100);
  await page.keyboard.up('Control');
  await page.waitForTimeout(400);
  const small = (await page.evaluate(bookFrameState)).fontSize;
  assert.ok(Math.abs(small / base - 0.75) < 0.05, `${base} px at 100%, ${small} px after Ctrl+wheel`);
  assert.equal(await readerButton('Decrease text size').isDisabled(), true);
  await returnHome();

  await importBook('handbook-arabic.epub');
  assert.equal((await page.evaluate(bookFrameState)).direction, 'rtl');
  const first = await page.evaluate(shownWords);
  await page.keyboard.press('ArrowRight');
  await page.waitForTimeout(500);
  assert.notEqual(await page.evaluate(shownWords), first);
  await shoot('arabic');
  await returnHome();
});

test('a hostile EPUB runs no script, loads nothing and goes nowhere, while read and while captured', async () => {
  const { requests, origin, close } = await startLeakWatch();
  try {
    await importBook('hostile.epub', hostileEpub(origin));
    await page.waitForFunction(phraseBox, hostileLead);
    for (const selector of ['#outside', '#mail', '#spaced', '#area', '#send', 'details summary']) {
      const box = await page.evaluate(bookElementBox, selector);
      await page.mouse.click(box.x, box.y);
      await page.waitForTimeout(200);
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
    await page.waitForTimeout(1500);
    await shoot('hostile');
    const state = await page.evaluate(bookFrameState);
    assert.equal(state.address, 'about:srcdoc');
    assert.equal(state.title, 'Tervalon - Orvessa');
    assert.equal(state.frameBridge, 'undefined');
    assert.deepEqual(requests, []);
  } finally {
    close();
  }
});
