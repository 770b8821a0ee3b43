// The PDF reader of the built browser interface in Chromium, on real PDFs no
// one here wrote: a book opens from its card on its saved page; pages turn in
// both modes by buttons, keys, the page field and the wheel; the zoom follows
// its buttons, keys and Ctrl+wheel; a card's "View source" jumps to its
// excerpt, whose mark lies over the excerpt's text; the page read last comes
// back after reopening; the fallback faces come only when a page needs them,
// and a Chinese document whose fonts were taken out shows in them; a password
// prompt cancelled and a damaged document end in the error state, whose
// "Reopen book" opens again. Screenshots at
// 1280×800 and 780×560 go to $TERVALON_SHOTS (default /tmp/tervalon-reader-shots).
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchChromium, runPageScript } from './chromium.mjs';
import {
  documentData,
  excerptAt,
  fetchedFallbackFaces,
  hanDrawing,
  positionSaved,
  readerBook,
  storedPosition,
  watchHanDrawing,
  writeReaderBook,
} from './reader-sample.mjs';
import { serveFolder } from './static-server.mjs';
import { preparedBundle, preparedDocuments } from '../prepared.mjs';

const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const shots = process.env.TERVALON_SHOTS ?? '/tmp/tervalon-reader-shots';

const guideId = '00000000-0000-4000-8000-0000000015a1';
const chineseId = '00000000-0000-4000-8000-0000000015b1';
const lockedId = '00000000-0000-4000-8000-0000000015c1';
const damagedId = '00000000-0000-4000-8000-0000000015d1';

let site;
let documents;
let storeScript;
let excerpts;

before(async () => {
  documents = preparedDocuments();
  [site, storeScript] = await Promise.all([serveFolder(dist), preparedBundle('readerStore')]);
  const guide = documents.path('usrguide.pdf');
  excerpts = {
    mandatory: { ...(await excerptAt(guide, 3, 'A standard mandatory argument')), color: 'green' },
    error: { ...(await excerptAt(guide, 5, 'will issue an error if')), color: 'pink' },
  };
  mkdirSync(shots, { recursive: true });
});

after(async () => {
  await site?.close();
});

async function writeBooks(page, books) {
  await page.goto(`${site.origin}/index.html`);
  await runPageScript(page, storeScript);
  for (const { book, nodes, file } of books) {
    await page.evaluate(writeReaderBook, { book, nodes, data: documentData(documents.path(file)) });
  }
  await page.reload();
  await page.locator('.book-card').first().waitFor();
  await runPageScript(page, storeScript);
}

/** A button of the reader's own toolbar (the map has zoom buttons too). */
const readerButton = (page, name) => page.locator('.reader-toolbar').getByRole('button', { name, exact: true });
const cardOf = (page, title) => page.locator('.book-card').filter({ hasText: title });

/** Opens the book from its card and waits until a page is drawn with its text. */
async function openBook(page, title) {
  await cardOf(page, title).locator('.book-open').click();
  await pageDrawn(page);
}

async function pageDrawn(page, number) {
  await page.waitForFunction(
    (want) => {
      const input = document.querySelector('.reader-page-input');
      const drawn = [...document.querySelectorAll('.pdf-page')].some(
        (element) => element.querySelector('canvas')?.width > 1 && element.querySelector('.textLayer span'),
      );
      return drawn && input && (want === undefined || input.value === String(want));
    },
    number,
    { timeout: 120_000 },
  );
}

/** Runs the step, then waits until the single page shows page `number` with text of its own. */
async function turnTo(page, number, step) {
  const before = await pageText(page);
  await step();
  await page.waitForFunction(
    ({ want, old }) => {
      const text = document.querySelector('.reader-shell:not(.pdf-page-reader) > .pdf-scroll > .pdf-page .textLayer')?.textContent ?? '';
      return document.querySelector('.reader-page-input')?.value === String(want) && text !== '' && text !== old;
    },
    { want: number, old: before },
    { timeout: 120_000 },
  );
}

const pageText = (page) =>
  page.evaluate(() => document.querySelector('.reader-shell:not(.pdf-page-reader) > .pdf-scroll > .pdf-page .textLayer')?.textContent ?? '');
const zoomText = (page) => page.locator('.reader-zoom-input').inputValue();
/** Wheel events reach the page a moment after they are sent. */
const zoomBecomes = (page, text) =>
  page.waitForFunction((want) => document.querySelector('.reader-zoom-input').value === want, text);
const canvasWidth = (page) => page.evaluate(() => document.querySelector('.pdf-page canvas').getBoundingClientRect().width);

/**
 * Checks that the single page comes to be drawn `want` pixels wide: a zoom of
 * several steps may show the sizes between before the last one is drawn.
 */
async function drawnWidth(page, want) {
  const near = (w) => {
    const canvas = document.querySelector('.pdf-page canvas');
    return canvas !== null && Math.abs(canvas.getBoundingClientRect().width - w) < 2;
  };
  await page.waitForFunction(near, want, { polling: 100 }).catch(() => {});
  const width = await canvasWidth(page);
  assert.ok(Math.abs(width - want) < 2, `the page is drawn ${width} px wide, not ${want}`);
}

/** Wheel events go where the mouse is: over the middle of the reader's pages. */
async function overThePage(page) {
  const box = await page.locator('.reader-shell:not(.pdf-page-reader) > .pdf-scroll').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
}

async function shoot(page, name) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.screenshot({ path: `${shots}/browser-${name}.png` });
}

/** A fresh browser whose library holds the guide with its two excerpts, opened. */
async function withGuideOpen(run) {
  const browser = await launchChromium({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
  try {
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    const guide = readerBook(guideId, 'LaTeX for authors', [excerpts.mandatory, excerpts.error]);
    await writeBooks(page, [{ ...guide, file: 'usrguide.pdf' }]);
    await openBook(page, 'LaTeX for authors');
    await run(page);
  } finally {
    await browser.close();
  }
}

test('a real PDF opens from its card, pages and zooms in both modes, and reopens on the page read last', () =>
  withGuideOpen(async (page) => {
    assert.equal(await page.locator('.reader-page-input').inputValue(), '1');
    assert.match(await page.locator('.page-count').innerText(), /\/ 21$/);
    assert.match(await pageText(page), /for authors/);
    assert.equal(await readerButton(page, 'Previous page').isDisabled(), true);
    // A book without CJK text fetches the one small face its text may need, and no CJK face.
    assert.deepEqual(await page.evaluate(fetchedFallbackFaces), ['TervalonPDF-latin']);
    const fontFiles = await page.evaluate(() =>
      performance.getEntriesByType('resource').filter((entry) => entry.name.includes('/fonts/')).map((entry) => entry.name.replace(/.*\/fonts\//, '')),
    );
    // Debian's Noto Sans is installed here: the face comes from the system, no bundled file is fetched.
    assert.deepEqual(fontFiles, []);
    await shoot(page, 'single-1280');

    // Pages by the button, the arrow keys and the page field.
    await turnTo(page, 2, () => readerButton(page, 'Next page').click());
    await turnTo(page, 3, () => page.keyboard.press('ArrowRight'));
    assert.match(await pageText(page), /A standard mandatory argument/);
    await turnTo(page, 5, async () => {
      await page.locator('.reader-page-input').fill('5');
      await page.keyboard.press('Enter');
    });
    await turnTo(page, 4, () => page.keyboard.press('ArrowLeft'));
    await positionSaved(() => page.evaluate(storedPosition, guideId), { position: '4', progress: 4 / 21 });

    // A wheel turn over the whole page turns one page.
    await overThePage(page);
    await turnTo(page, 5, () => page.mouse.wheel(0, 120));

    // Zoom by the buttons, the keys and Ctrl+wheel: the page is drawn again at each size.
    const fitted = await canvasWidth(page);
    await readerButton(page, 'Zoom in').click();
    await readerButton(page, 'Zoom in').click();
    await zoomBecomes(page, '110%');
    await drawnWidth(page, fitted * 1.1);
    await page.locator('.pdf-scroll').focus();
    await page.keyboard.press('+');
    await page.keyboard.press('=');
    await zoomBecomes(page, '120%');
    await page.keyboard.press('-');
    await zoomBecomes(page, '115%');

    await overThePage(page);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, 100);
    await page.keyboard.up('Control');
    await zoomBecomes(page, '42%');
    await drawnWidth(page, fitted * 1.15 * Math.exp(-1));
    assert.equal(await page.evaluate(() => window.visualViewport.scale), 1);
    await page.locator('.reader-zoom-input').fill('100');
    await page.keyboard.press('Enter');
    await drawnWidth(page, fitted);

    // Continuous scrolling: every page has its slot, the current one at the top, only a few drawn.
    await readerButton(page, 'Horizontal paging').click();
    const continuous = readerButton(page, 'Continuous scrolling');
    assert.equal(await continuous.getAttribute('aria-pressed'), 'true');
    await page.locator('.continuous-page-slot[data-pdf-page-number="5"] .pdf-page canvas').waitFor();
    assert.equal(await page.locator('.continuous-page-slot').count(), 21);
    await shoot(page, 'continuous-1280');
    await overThePage(page);
    const listTop = () => page.evaluate(() => document.querySelector('.pdf-scroll.is-continuous').scrollTop);
    for (let turn = 0; turn < 12; turn += 1) {
      const before = await listTop();
      await page.mouse.wheel(0, 700);
      await page.waitForFunction((old) => document.querySelector('.pdf-scroll.is-continuous').scrollTop > old, before);
    }
    await page.waitForFunction(() => Number(document.querySelector('.reader-page-input').value) >= 8);
    // Only the pages near the view keep a page (and a canvas) at all.
    const drawnSlots = await page.locator('.continuous-page-slot canvas').count();
    assert.ok(drawnSlots >= 1 && drawnSlots <= 4, `${drawnSlots} pages drawn`);
    const listPage = Number(await page.locator('.reader-page-input').inputValue());
    await positionSaved(() => page.evaluate(storedPosition, guideId), { position: String(listPage), progress: listPage / 21 });
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction((want) => document.querySelector('.reader-page-input').value === String(want), listPage + 1);
    await turnTo(page, listPage + 1, () => continuous.click());

    // The page read last comes back after reopening the book.
    await page.getByRole('button', { name: 'Return home' }).first().click();
    await cardOf(page, 'LaTeX for authors').waitFor();
    await openBook(page, 'LaTeX for authors');
    assert.equal(await page.locator('.reader-page-input').inputValue(), String(listPage + 1));
  }));

test('a card’s source jumps to its excerpt, and the marks lie over the excerpts’ text', () =>
  withGuideOpen(async (page) => {

    // The mark and the text-layer run of the quote, in screen pixels.
    const markAndText = (quote) =>
      page.evaluate((text) => {
        const mark = document.querySelector('.pdf-highlight.is-active');
        const run = [...document.querySelectorAll('.pdf-page .textLayer span')].find((span) => span.textContent.includes(text.slice(0, 24)));
        const box = (element) => element && element.getBoundingClientRect().toJSON();
        return { mark: box(mark), run: box(run), marks: document.querySelectorAll('.pdf-highlight').length };
      }, quote);
    const overlapping = ({ mark, run }) => {
      const width = Math.min(mark.right, run.right) - Math.max(mark.left, run.left);
      const height = Math.min(mark.bottom, run.bottom) - Math.max(mark.top, run.top);
      return width > 0.8 * run.width && height > 0.5 * run.height;
    };

    for (const [excerpt, pageNumber] of [
      [excerpts.mandatory, 3],
      [excerpts.error, 5],
    ]) {
      await page.getByRole('button', { name: `View source for ${excerpt.quote}` }).click();
      await pageDrawn(page, pageNumber);
      await page.locator('.pdf-highlight.is-active').waitFor();
      const seen = await markAndText(excerpt.quote);
      assert.equal(seen.marks, 1);
      assert.ok(overlapping(seen), JSON.stringify(seen));
    }
    await positionSaved(() => page.evaluate(storedPosition, guideId), { position: '5', progress: 5 / 21 });
    await shoot(page, 'jump-1280');

    // In the continuous list the jump brings the excerpt's page to the top, marked.
    await readerButton(page, 'Horizontal paging').click();
    await page.getByRole('button', { name: `View source for ${excerpts.mandatory.quote}` }).click();
    const slot = page.locator('.continuous-page-slot[data-pdf-page-number="3"]');
    await slot.locator('.pdf-highlight.is-active').waitFor();
    const top = await slot.evaluate((element) => element.getBoundingClientRect().top - element.closest('.pdf-scroll').getBoundingClientRect().top);
    assert.ok(Math.abs(top - 16) < 2, `slot top ${top}`);
    assert.equal(await page.locator('.reader-page-input').inputValue(), '3');
  }));

test('a Chinese PDF without its fonts shows in the fallback fonts, and fails and reopens as the reader expects', async () => {
  for (const viewport of [
    { width: 1280, height: 800 },
    { width: 780, height: 560 },
  ]) {
    const browser = await launchChromium({ viewport, locale: 'en-US' });
    const size = `${viewport.width}`;
    try {
      await browser.context.addInitScript(watchHanDrawing);
      const page = browser.context.pages()[0] ?? (await browser.context.newPage());
      await writeBooks(page, [
        { ...readerBook(chineseId, 'CTeX without fonts', [], { position: '3' }), file: 'ctex-without-fonts.pdf' },
        { ...readerBook(lockedId, 'Locked guide'), file: 'user-password-aes256.pdf' },
        { ...readerBook(damagedId, 'Damaged guide'), file: 'damaged.pdf' },
      ]);

      await openBook(page, 'CTeX without fonts');
      assert.equal(await page.locator('.reader-page-input').inputValue(), '3');
      assert.match(await pageText(page), /简明教程/);
      const fonts = await page.evaluate(() => ({
        list: globalThis.tervalonPdfFallback,
        chinese: document.fonts.check('16px "TervalonPDF-sc"', '简明教程'),
      }));
      assert.deepEqual(fonts, { list: '"TervalonPDF-latin", "TervalonPDF-arabic", "TervalonPDF-sc"', chinese: true });
      // Every Han glyph went onto the canvas with the CJK face of the list already there, fetched for this page alone.
      const drawing = await page.evaluate(hanDrawing);
      assert.ok(drawing.glyphs > 0, 'no Han glyph was drawn on the canvas');
      assert.deepEqual(drawing, { glyphs: drawing.glyphs, families: ['TervalonPDF-sc'], withoutTheirFace: 0 });
      assert.deepEqual((await page.evaluate(fetchedFallbackFaces)).sort(), ['TervalonPDF-latin', 'TervalonPDF-sc']);
      // The drawn page is not blank where the heading is.
      const inked = await page.evaluate(() => {
        const canvas = document.querySelector('.pdf-page canvas');
        const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let dark = 0;
        for (let index = 0; index < pixels.length; index += 4) if (pixels[index] < 128) dark += 1;
        return dark / (pixels.length / 4);
      });
      assert.ok(inked > 0.01, `ink ${inked}`);
      await shoot(page, `chinese-${size}`);
      await readerButton(page, 'Horizontal paging').click();
      await page.locator('.continuous-page-slot[data-pdf-page-number="3"] .textLayer span').first().waitFor();
      await shoot(page, `chinese-continuous-${size}`);
      await page.getByRole('button', { name: 'Return home' }).first().click();

      // A stored document that still asks for its password: cancelled, then reopened with it.
      await cardOf(page, 'Locked guide').locator('.book-open').click();
      const prompt = page.getByRole('dialog', { name: 'Enter the password to open this PDF.' });
      await prompt.waitFor();
      await prompt.getByRole('button', { name: 'Cancel' }).click();
      const alert = page.getByRole('alert');
      await alert.getByText('Opening the PDF was cancelled.').waitFor();
      await shoot(page, `cancelled-${size}`);
      await alert.getByRole('button', { name: 'Reopen book' }).click();
      await prompt.waitFor();
      await prompt.locator('input').fill('wrong');
      await prompt.getByRole('button', { name: 'Save' }).click();
      const again = page.getByRole('dialog', { name: 'Incorrect password. Please try again.' });
      await again.locator('input').fill(documents.facts['user-password-aes256.pdf'].password);
      await again.getByRole('button', { name: 'Save' }).click();
      await pageDrawn(page, 1);
      assert.match(await pageText(page), /for authors/);
      await page.getByRole('button', { name: 'Return home' }).first().click();

      await cardOf(page, 'Damaged guide').locator('.book-open').click();
      await page.getByRole('alert').getByText('This book cannot be opened. It may be damaged or password protected.').waitFor();
      assert.equal(await readerButton(page, 'Next page').isDisabled(), true);
      await shoot(page, `damaged-${size}`);
    } finally {
      await browser.close();
    }
  }
});
