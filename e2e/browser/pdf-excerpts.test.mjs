// Excerpts from a real PDF (the LaTeX user guide shipped by Debian) in the
// built browser interface in Chromium: a phrase selected with the mouse and
// given a colour becomes a card with its quote and a mark over the phrase;
// the copy button copies the quote; selecting inside the mark, or clicking
// it, opens the excerpt's own toolbar; regions drawn with the mouse and with
// the keyboard become picture cards; a region keeps its place on the page,
// and its toolbar, when the page is drawn again at another size; undo takes the last card and its mark
// away; a reload shows the rest again; under touch emulation a long press
// picks a word and swipes turn the page; an excerpt added in the same task
// as "Return home" is there on reopening.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchWithPage, openEmptyLibrary } from './library-page.mjs';
import { addThenLeave, blankPoint, excerptView, phraseBox, regionPlace, singlePage } from './excerpt-page.mjs';
import { untilWholeInPane } from './canvas-sample.mjs';
import { serveFolder } from './static-server.mjs';
import { preparedBundle } from '../prepared.mjs';
import { mouseDrag, runPageScript } from './chromium.mjs';

const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const output = fileURLToPath(new URL('../output/pdf-excerpts/', import.meta.url));
const guide = '/usr/share/doc/texlive-doc/latex/base/usrguide.pdf';
const added = 'Added to your bookshelf. Start reading.';

let site;
let storeScript;
let browser;
let page;

before(async () => {
  mkdirSync(output, { recursive: true });
  [site, storeScript] = await Promise.all([serveFolder(dist), preparedBundle('store')]);
  ({ browser, page } = await launchWithPage({ viewport: { width: 1280, height: 800 }, locale: 'en-US' }));
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: site.origin });
  await openEmptyLibrary(page, site.origin);
});

after(async () => {
  await browser?.close();
  await site?.close();
});

const view = (on = page) => on.evaluate(excerptView, { selector: singlePage });
const until = (what, check, on = page) =>
  on.waitForFunction(check.fn, check.arg, { timeout: 120_000 }).catch((error) => {
    throw new Error(`${what}: ${error.message}`);
  });

/** A phrase of each page the tests visit, to tell its text from the page drawn before. */
const pagePhrases = { 1: 'for authors', 2: 'released in 1994', 3: 'A standard mandatory argument' };

/** Waits until the single page shows page `number` drawn, with that page's own text. */
function pageDrawn(on, number) {
  return until(
    `page ${number} drawn`,
    {
      fn: ({ selector, want, phrase }) => {
        const page = document.querySelector(selector);
        return (
          document.querySelector('.reader-page-input')?.value === String(want) &&
          page?.querySelector('canvas')?.width > 1 &&
          (page.querySelector('.textLayer')?.textContent ?? '').includes(phrase)
        );
      },
      arg: { selector: singlePage, want: number, phrase: pagePhrases[number] },
    },
    on,
  );
}

async function goToPage(on, number) {
  const input = on.locator('.reader-page-input');
  await input.fill(String(number));
  await input.press('Enter');
  await pageDrawn(on, number);
}

async function storedNodes(on = page) {
  if (!(await on.evaluate(() => 'tervalonStore' in window))) await runPageScript(on, storeScript);
  return on.evaluate(async () => {
    const [book] = await window.tervalonStore.listBooks();
    const nodes = await window.tervalonStore.listNodes(book.id);
    return nodes.filter((node) => node.locator).sort((a, b) => a.createdAt - b.createdAt);
  });
}

/** Waits for the view to satisfy `check` (given the view), and gives that view. */
async function viewBecomes(what, check, on = page) {
  const deadline = Date.now() + 120_000;
  for (;;) {
    const seen = await view(on);
    if (check(seen)) return seen;
    if (Date.now() > deadline) throw new Error(`${what}: ${JSON.stringify(seen)}`);
    await on.waitForTimeout(100);
  }
}

const dragWithMouse = (from, to) => mouseDrag(page, from, to);

const phrase = 'released in 1994';

test('a phrase selected with the mouse and given a colour becomes a card and a mark; copy copies the quote', async () => {
  await page.locator('input[type=file]').setInputFiles({
    name: 'usrguide.pdf',
    mimeType: 'application/pdf',
    buffer: readFileSync(guide),
  });
  await page.locator('.toast', { hasText: added }).waitFor({ timeout: 60_000 });
  await pageDrawn(page, 1);
  await goToPage(page, 2);

  const box = await page.evaluate(phraseBox, { selector: singlePage, phrase });
  assert.ok(box, 'the phrase is on page 2');
  const middle = (box.top + box.bottom) / 2;
  await dragWithMouse({ x: box.left + 1, y: middle }, { x: box.right - 1, y: middle });
  let seen = await viewBecomes('the selection toolbar', (state) => state.selectionToolbar);
  assert.equal(seen.excerptToolbar, false);
  const quote = seen.selection.trim().replace(/\s+/g, ' ');
  assert.match(quote, /eleased in 199/);

  const toolbar = page.getByRole('toolbar', { name: 'Selected-text actions' });
  await toolbar.getByRole('button', { name: 'Copy selected text' }).click();
  await page.getByRole('status').filter({ hasText: 'Copied' }).waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), quote);

  await toolbar.getByRole('button', { name: 'Add Green excerpt to the mind map' }).click();
  seen = await viewBecomes('the card and its mark', (state) => state.cards.includes(quote) && state.marks.length === 1);
  assert.equal(seen.selectionToolbar, false);
  assert.equal(seen.selection, '', 'the page selection is cleared');
  const [mark] = seen.marks;
  assert.ok(Math.abs(mark.left - box.left) < 8 && Math.abs(mark.right - box.right) < 8, 'the mark lies over the phrase');
  // The book's first card comes whole into the 512 px map pane beside the reader, off the reader's side.
  const place = await untilWholeInPane(page, quote);
  assert.equal(Math.round(place.pane.right - place.pane.left), 512);
  await page.screenshot({ path: `${output}first-excerpt-in-view.png` });
  assert.ok(mark.top < middle && mark.bottom > middle);

  const [stored] = await storedNodes();
  assert.equal(stored.quote, quote);
  assert.equal(stored.color, 'green');
  assert.equal(stored.locator.kind, 'pdf');
  assert.equal(stored.locator.page, 2);
  assert.ok(stored.locator.rects.length >= 1);
  for (const rect of stored.locator.rects) {
    for (const value of [rect.x, rect.y, rect.width, rect.height]) assert.ok(value >= 0 && value <= 1);
  }
});

test('a selection inside an excerpt, and a click on its mark, open the excerpt toolbar', async () => {
  assert.ok(await page.evaluate(phraseBox, { selector: singlePage, phrase: 'in 1994', select: true }));
  let seen = await viewBecomes('the excerpt toolbar for a selection', (state) => state.excerptToolbar);
  assert.equal(seen.selectionToolbar, false);
  await page.keyboard.press('Escape');
  await page.evaluate(() => window.getSelection().removeAllRanges());
  await viewBecomes('no toolbar after Escape', (state) => !state.excerptToolbar);

  const [mark] = (await view()).marks;
  await page.mouse.click((mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2);
  seen = await viewBecomes('the excerpt toolbar for a click', (state) => state.excerptToolbar);
  // Its colours change the card's colour.
  await page.getByRole('toolbar', { name: 'Existing-excerpt actions' }).getByRole('button', { name: 'Change to Blue' }).click();
  await viewBecomes('the toolbar closed', (state) => !state.excerptToolbar);
  const deadline = Date.now() + 60_000;
  while ((await storedNodes())[0].color !== 'blue') {
    assert.ok(Date.now() < deadline, 'the new colour reaches the store');
    await page.waitForTimeout(100);
  }
});

test('regions drawn with the mouse and with the keyboard become picture cards', async () => {
  const start = await page.evaluate(blankPoint, { selector: singlePage, clear: 30, from: { x: 0, y: 0.55 } });
  assert.ok(start, 'the page has room away from its text');
  await dragWithMouse(start, { x: start.x + 160, y: start.y + 90 });
  let seen = await viewBecomes('the region and its toolbar', (state) => state.region !== null && state.regionToolbar);
  assert.equal(seen.selection, '', 'a region drag selects no text');
  await page.getByRole('toolbar', { name: 'Selected-region actions' }).getByRole('button', { name: 'Add Pink image excerpt to the mind map' }).click();
  seen = await viewBecomes('the first picture card', (state) => state.imageCards.length === 1 && state.region === null);
  assert.deepEqual(seen.imageCards, ['Image excerpt from page 2']);
  assert.equal(seen.marks.filter((mark) => mark.region).length, 1);

  // A short drag on blank space is a click, not a region.
  await dragWithMouse(start, { x: start.x + 3, y: start.y + 3 });
  assert.equal((await view()).region, null);

  // From the keyboard: focus the page, Enter, move and widen, Tab to a colour.
  await page.locator(singlePage).focus();
  await page.keyboard.press('Enter');
  const first = await viewBecomes('a keyboard region', (state) => state.region !== null && state.regionToolbar);
  for (let step = 0; step < 5; step += 1) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Shift+ArrowRight');
  const moved = await view();
  assert.notEqual(moved.region, first.region, 'the arrows move the region');
  await page.keyboard.press('Tab');
  assert.equal(
    await page.evaluate(() => document.activeElement?.getAttribute('aria-label')),
    'Add Yellow image excerpt to the mind map',
  );
  await page.keyboard.press('Enter');
  seen = await viewBecomes('the second picture card', (state) => state.imageCards.length === 2 && state.region === null);
  assert.equal(seen.marks.filter((mark) => mark.region).length, 2);

  const pictures = (await storedNodes()).filter((node) => node.image);
  assert.equal(pictures.length, 2);
  for (const node of pictures) {
    assert.match(node.image, /^data:image\/jpeg;base64,[A-Za-z0-9+/]+=*$/);
    assert.equal(node.quote, '');
    assert.equal(node.title, 'Image excerpt from page 2');
    assert.equal(node.locator.rects.length, 1);
  }
  assert.deepEqual(
    pictures.map((node) => node.color),
    ['pink', 'yellow'],
  );
});

/**
 * The region drawn on the page `selector` and its toolbar: `placed` waits
 * until they show as `check` wants; `redrawn` runs a step that draws the page
 * at another size and checks that the region keeps its part of the page and
 * its toolbar stays beside it.
 */
function regionWatch(selector) {
  const place = () => page.evaluate(regionPlace, { selector });
  const placed = async (what, check) => {
    const deadline = Date.now() + 120_000;
    for (;;) {
      const seen = await place();
      if (seen && check(seen)) return seen;
      if (Date.now() > deadline) throw new Error(`${what}: ${JSON.stringify(seen)}`);
      await page.waitForTimeout(100);
    }
  };
  const redrawn = async (what, step) => {
    const before = await placed('the region before the page is ' + what, () => true);
    await step();
    const seen = await placed(`the region after the page is ${what}`, (now) => Math.abs(now.pageWidth - before.pageWidth) > 1);
    assert.ok(seen.toolbarBeside, `the toolbar beside the region, ${what}: ${JSON.stringify(seen)}`);
    for (const side of ['x', 'y', 'width', 'height']) {
      assert.ok(Math.abs(seen.rect[side] - before.rect[side]) < 0.004, `the same part of the page, ${what}: ${JSON.stringify([before, seen])}`);
    }
  };
  return { placed, redrawn };
}

test('a region keeps its part of the page and its toolbar through zooms by the button and Ctrl+wheel and a smaller window', async () => {
  const start = await page.evaluate(blankPoint, { selector: singlePage, clear: 30, from: { x: 0, y: 0.55 } });
  await dragWithMouse(start, { x: start.x + 160, y: start.y + 90 });
  const { placed, redrawn } = regionWatch(singlePage);
  const first = await placed('the region and its toolbar', () => true);
  assert.ok(first.toolbarBeside, JSON.stringify(first));
  await redrawn('zoomed in by the button', () =>
    page.locator('.reader-toolbar').getByRole('button', { name: 'Zoom in', exact: true }).click(),
  );
  await redrawn('zoomed in by Ctrl+wheel', async () => {
    await page.mouse.move(start.x, start.y);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -30);
    await page.keyboard.up('Control');
  });
  await redrawn('in a smaller window', () => page.setViewportSize({ width: 1000, height: 680 }));

  // Back as the tests after this one expect; the zoom field, in the reader's toolbar, keeps the region too.
  await page.setViewportSize({ width: 1280, height: 800 });
  const zoom = page.locator('.reader-zoom-input');
  await zoom.fill('100');
  await zoom.press('Enter');
  await placed('the region at 100 %', (now) => Math.abs(now.pageWidth - first.pageWidth) < 1);
  await page.getByRole('toolbar', { name: 'Selected-region actions' }).getByRole('button', { name: 'Cancel', exact: true }).click();
  await viewBecomes('the region dropped', (state) => state.region === null && !state.regionToolbar);
});

test('undo takes the last card and its mark away; a reload shows the rest again', async () => {
  const before = await view();
  await page.getByRole('button', { name: 'Undo', exact: true }).click();
  await viewBecomes('one picture card fewer', (state) => state.imageCards.length === 1 && state.marks.length === before.marks.length - 1);
  assert.equal((await storedNodes()).length, 2);

  await page.reload();
  await page.locator('.book-card .book-open').first().click();
  await pageDrawn(page, 2);
  const seen = await viewBecomes(
    'the cards and marks after a reload',
    (state) => state.imageCards.length === 1 && state.marks.length === 2,
  );
  assert.equal(seen.cards.length >= 2, true);
  assert.deepEqual(seen.marks.map((mark) => mark.region).sort(), [false, true]);
});

test('touch: a long press picks a word, swipes turn the page, a finger draws a region', async () => {
  // A second page of the same profile, with touch input emulated.
  const tablet = await browser.context.newPage();
  const cdp = await browser.context.newCDPSession(tablet);
  await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  await tablet.setViewportSize({ width: 1280, height: 800 });
  await tablet.goto(`${site.origin}/`);
  await tablet.locator('.book-card .book-open').first().click();
  await pageDrawn(tablet, 2);
  const finger = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(({ x, y }) => ({ x, y })) });

  // A long press on "number" selects it and opens the selection toolbar.
  const word = await tablet.evaluate(phraseBox, { selector: singlePage, phrase: 'number' });
  const onWord = { x: (word.left + word.right) / 2, y: (word.top + word.bottom) / 2 };
  // The finger lifts once the held press has picked a word.
  await finger('touchStart', [onWord]);
  await until('a word picked by the held finger', { fn: () => window.getSelection().toString().trim() !== '', arg: null }, tablet);
  await finger('touchEnd', []);
  const seen = await viewBecomes('a long-pressed word', (state) => state.selectionToolbar, tablet);
  assert.equal(seen.selection.trim(), 'number');

  // A swipe to the left on the text turns to the next page; one to the right back again.
  // (It starts above the word: the selection's toolbar sits below it.)
  await tablet.evaluate(() => window.getSelection().removeAllRanges());
  const swipe = async (from, dx) => {
    await finger('touchStart', [from]);
    for (let step = 1; step <= 5; step += 1) await finger('touchMove', [{ x: from.x + (dx * step) / 5, y: from.y + 4 }]);
    await finger('touchEnd', []);
  };
  await swipe({ x: onWord.x, y: onWord.y - 40 }, -120);
  await pageDrawn(tablet, 3);
  const blank = await tablet.evaluate(blankPoint, { selector: singlePage, clear: 30, from: { x: 0, y: 0.5 } });
  assert.ok(blank);
  await swipe({ x: blank.x, y: blank.y }, 90);
  await pageDrawn(tablet, 2);

  // A finger drawn down and across blank space draws a region.
  const start = await tablet.evaluate(blankPoint, { selector: singlePage, clear: 30, from: { x: 0, y: 0.5 } });
  await finger('touchStart', [start]);
  for (let step = 1; step <= 5; step += 1) await finger('touchMove', [{ x: start.x + step * 20, y: start.y + step * 25 }]);
  await finger('touchEnd', []);
  await viewBecomes('a region drawn by a finger', (state) => state.region !== null && state.regionToolbar, tablet);
  await tablet.close();
});

test('a note written on a selection becomes a yellow card titled with the whole quote', async () => {
  assert.ok(await page.evaluate(phraseBox, { selector: singlePage, phrase: 'then-new concepts', select: true }));
  await viewBecomes('the selection toolbar', (state) => state.selectionToolbar);
  await page.getByRole('toolbar', { name: 'Selected-text actions' }).getByRole('button', { name: 'Create text note' }).click();
  const editor = page.getByRole('dialog', { name: 'Create text note' });
  await editor.getByLabel('Note content').fill('  Older than it looks.  ');
  await editor.getByRole('button', { name: 'Save to mind map' }).click();
  await editor.waitFor({ state: 'detached' });
  const seen = await viewBecomes('the note card', (state) => state.cards.includes('then-new concepts'));
  assert.equal(seen.selection, '');
  const stored = (await storedNodes()).find((node) => node.quote === 'then-new concepts');
  assert.deepEqual([stored.title, stored.color, stored.note], ['then-new concepts', 'yellow', 'Older than it looks.']);
});

test('an excerpt added in the very task that returns home is stored, and shows as a card and a mark on reopening', async () => {
  await goToPage(page, 3);
  const phrase = pagePhrases[3];
  assert.ok(await page.evaluate(phraseBox, { selector: singlePage, phrase, select: true }));
  await viewBecomes('the selection toolbar', (state) => state.selectionToolbar);
  const notices = [];
  const watching = page.locator('.toast').allTextContents();
  assert.equal(await page.evaluate(addThenLeave, { color: 'Pink', gap: 0, leave: 'home' }), true);
  await page.locator('.app-library').waitFor({ timeout: 60_000 });
  notices.push(...(await watching), ...(await page.locator('.toast').allTextContents()));
  await page.locator('.book-card .book-open').first().click();
  await pageDrawn(page, 3);
  await viewBecomes('the card and its mark', (state) => state.cards.includes(phrase) && state.marks.length === 1);
  assert.deepEqual((await storedNodes()).filter((node) => node.quote === phrase).map((node) => node.color), ['pink']);
  assert.deepEqual(notices.filter((text) => text.includes('Could not save')), []);
  await goToPage(page, 2);
});

test('in continuous mode each page of the list makes and reopens excerpts the same way', async () => {
  await page.locator('.reader-toolbar').getByRole('button', { name: 'Horizontal paging' }).click();
  const listPage = '.continuous-page-slot[data-pdf-page-number="2"] .pdf-page';
  await until('page 2 drawn in the list', {
    fn: (selector) => (document.querySelector(`${selector} .textLayer`)?.textContent ?? '').includes('released in 1994'),
    arg: listPage,
  });
  const inList = () => page.evaluate(excerptView, { selector: listPage });
  assert.ok(await page.evaluate(phraseBox, { selector: listPage, phrase: 'in 1994', select: true }));
  await until('the excerpt toolbar', { fn: () => document.querySelector('.existing-toolbar') !== null, arg: null });

  await page.evaluate(() => window.getSelection().removeAllRanges());
  const before = (await inList()).marks.length;
  assert.ok(await page.evaluate(phraseBox, { selector: listPage, phrase: 'firstly a programming language', select: true }));
  await page.getByRole('toolbar', { name: 'Selected-text actions' }).getByRole('button', { name: 'Add Blue excerpt to the mind map' }).click();
  await until('the new mark in the list', {
    fn: ({ selector, count }) => document.querySelectorAll(`${selector} .pdf-highlight`).length === count,
    arg: { selector: listPage, count: before + 1 },
  });
  const stored = (await storedNodes()).find((node) => node.quote === 'firstly a programming language');
  assert.equal(stored.locator.page, 2);
});

test('in continuous mode a region on page 2 keeps its part of the page and its toolbar through zooms by the button and by key', async () => {
  const listPage = '.continuous-page-slot[data-pdf-page-number="2"] .pdf-page';
  await page.evaluate(() => window.getSelection().removeAllRanges());
  await page.keyboard.press('Escape');
  const start = await page.evaluate(blankPoint, { selector: listPage, clear: 30, from: { x: 0, y: 0.55 } });
  await dragWithMouse(start, { x: start.x + 160, y: start.y + 90 });
  const { placed, redrawn } = regionWatch(listPage);
  await placed('the region and its toolbar on page 2', () => true);
  await redrawn('zoomed in by the button', () => page.locator('.reader-toolbar').getByRole('button', { name: 'Zoom in', exact: true }).click());
  await redrawn('zoomed in by the + key', () => page.keyboard.press('+'));
  await redrawn('zoomed out by the - key', () => page.keyboard.press('-'));
  await page.getByRole('toolbar', { name: 'Selected-region actions' }).getByRole('button', { name: 'Cancel', exact: true }).click();
  await until('the region dropped', { fn: (selector) => !document.querySelector(`${selector} .reader-region`), arg: listPage });
});
