// The PDF reader in the real host (WebKitGTK under Xvfb), on real PDFs no one
// here wrote: a book opens from its card; pages turn in both modes by the
// buttons and the keys; the zoom follows its buttons, the keys, Ctrl+wheel and
// a touchpad pinch (played through GDK by pointer-module.c; the pinch zooms
// the PDF page, never the whole window); a card's
// "View source" jumps to its excerpt, marked over its text; the page read last
// comes back after reopening; a region drawn on a page keeps its place and its
// toolbar when the page is drawn again at another size (zoom by the button and
// by Ctrl+wheel, a smaller window); the fallback faces come only when a page
// needs them, and a Chinese document without its fonts shows in them; a
// password prompt cancelled ends in the error state, whose "Reopen book" asks
// again. Screenshots at 1280×800 and 780×560 go to $TERVALON_SHOTS (default
// /tmp/tervalon-reader-shots).
import assert from 'node:assert/strict';
import { existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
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
} from '../browser/reader-sample.mjs';
import { blankPoint, regionPlace, singlePage } from '../browser/excerpt-page.mjs';
import { hostBinary, mouseDrag, startHost, until as waitUntil } from './harness.mjs';
import { preparedBundle, preparedDocuments } from '../prepared.mjs';
import { pointerControl } from './pointer.mjs';

const shots = process.env.TERVALON_SHOTS ?? '/tmp/tervalon-reader-shots';
const keys = { enter: '\uE007', left: '\uE012', right: '\uE014' };

const guideId = '00000000-0000-4000-8000-0000000016a1';
const chineseId = '00000000-0000-4000-8000-0000000016b1';
const lockedId = '00000000-0000-4000-8000-0000000016c1';
const syncedId = '00000000-0000-4000-8000-0000000016d1';

let host;
let documents;
let storeScript;
let pointer;
let excerpts;

// Pages of real documents take their time to draw on a busy machine.
const until = (what, check) => waitUntil(what, check, 120_000);

const route = (tail) => `${host.sessionRoute}${tail}`;
const press = (key) =>
  host.request('POST', route('/actions'), {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
  });

const clickButton = (name, within, options) => host.clickButton(name, within, options);

const readerState = () =>
  host.execute(`
    const single = document.querySelector('.reader-shell:not(.pdf-page-reader) > .pdf-scroll > .pdf-page');
    return {
      page: document.querySelector('.reader-page-input')?.value ?? null,
      zoom: document.querySelector('.reader-zoom-input')?.value ?? null,
      text: single?.querySelector('.textLayer')?.textContent ?? '',
      width: single?.querySelector('canvas')?.getBoundingClientRect().width ?? 0,
      // A canvas has a size of its own before the engine draws in it: a page counts as drawn once its text is laid.
      drawn: [...document.querySelectorAll('.pdf-page')].filter((page) => page.querySelector('.textLayer span')).length,
      alert: document.querySelector('[role="alert"] p')?.textContent ?? null,
      undrawn: document.querySelector('.pdf-page-undrawn') !== null,
      opening: document.querySelector('.reader-loading') !== null,
      pageScale: window.visualViewport ? visualViewport.scale : 1,
    };`);

/** Waits until `accept` takes the reader's state, which it returns; a time-out says what the reader last showed. */
async function untilReader(what, accept) {
  let seen;
  return until(what, async () => {
    seen = await readerState();
    return accept(seen) ? seen : null;
  }).catch((error) => {
    throw new Error(`${error.message}; last seen ${JSON.stringify(seen)}`);
  });
}

/** Runs the step, then waits until the single page shows page `number` with text of its own. */
async function turnTo(number, step) {
  const before = (await readerState()).text;
  await step();
  return until(`page ${number}`, async () => {
    const state = await readerState();
    return state.page === String(number) && state.text !== '' && state.text !== before ? state : null;
  });
}

const zoomBecomes = (text) => until(`zoom ${text}`, async () => ((await readerState()).zoom === text ? true : null));

const runInPage = (fn, arg) => host.runWithScript(storeScript, 'tervalonReaderStore', fn, arg);

async function openBookFromCard(title) {
  await until(`the card of ${title}`, () =>
    host.execute("return [...document.querySelectorAll('.book-card')].some((card) => card.textContent.includes(arguments[0]));", [title]),
  );
  const marked = await host.execute(
    `const card = [...document.querySelectorAll('.book-card')].find((card) => card.textContent.includes(arguments[0]));
     card.querySelector('.book-open').setAttribute('data-e2e-target', '');
     return true;`,
    [title],
  );
  assert.ok(marked);
  await host.clickElement(await host.markedElement());
}

/** The middle of the reader's pages, in the window's CSS pixels. */
const readerMiddle = () =>
  host.execute(`
    const box = document.querySelector('.reader-shell:not(.pdf-page-reader) > .pdf-scroll').getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`);

const shoot = (name) => host.screenshotTo(path.join(shots, `host-${name}.png`));

before(async () => {
  assert.ok(existsSync(hostBinary), `the host executable is missing: ${hostBinary}`);
  mkdirSync(shots, { recursive: true });
  documents = preparedDocuments();
  // Plays a touchpad pinch and a Ctrl+wheel turn (see pointer-module.c).
  pointer = pointerControl();
  [storeScript, host] = await Promise.all([
    preparedBundle('readerStore'),
    startHost({ env: pointer.env }),
  ]);
  const guide = documents.path('usrguide.pdf');
  excerpts = {
    mandatory: { ...(await excerptAt(guide, 3, 'A standard mandatory argument')), color: 'green' },
    error: { ...(await excerptAt(guide, 5, 'will issue an error if')), color: 'pink' },
  };
  await host.waitForPage();
  await until('the application', () => host.execute("return document.querySelector('.app') !== null;"));
  for (const [{ book, nodes }, file] of [
    [readerBook(guideId, 'LaTeX for authors', [excerpts.mandatory, excerpts.error]), 'usrguide.pdf'],
    [readerBook(chineseId, 'CTeX without fonts', [], { position: '3' }), 'ctex-without-fonts.pdf'],
    [readerBook(lockedId, 'Locked guide'), 'user-password-aes256.pdf'],
    [readerBook(syncedId, 'Guide from another device'), 'usrguide.pdf'],
  ]) {
    await runInPage(writeReaderBook, { book, nodes, data: documentData(documents.path(file)) });
  }
  await host.request('POST', route('/refresh'), {});
});

after(async () => {
  await host?.stop();
  pointer?.remove();
});

test('in the host a real PDF pages and zooms in both modes, pinches, jumps to its excerpts and reopens where it was', async () => {
  await host.request('POST', route('/window/rect'), { width: 1280, height: 800 });
  await openBookFromCard('LaTeX for authors');
  let state = await untilReader('the first page', (now) => now.page === '1' && /for authors/.test(now.text));
  // A book without CJK text fetches the one small face its text may need, and no CJK face.
  assert.deepEqual(await host.execute(`return (${fetchedFallbackFaces})();`), ['TervalonPDF-latin']);
  // Beside the reader, the book's main card with its two excerpts linked to it.
  await until('the main card and its links', () =>
    host.execute(`
      const panel = document.querySelector('.map-panel');
      const root = panel?.querySelector('.canvas-card.is-root .canvas-card-body')?.textContent;
      return root === 'LaTeX for authors' && panel.querySelectorAll('.map-edge').length === 2;`),
  );
  // Drawn in the links' own colour.
  assert.deepEqual(
    await host.execute(`return [...document.querySelectorAll('.map-panel .map-edge')].map((path) => getComputedStyle(path).stroke);`),
    ['rgb(167, 200, 174)', 'rgb(167, 200, 174)'],
  );
  await shoot('single-1280');

  await turnTo(2, () => clickButton('Next page', '.reader-toolbar'));
  await host.execute("document.querySelector('.pdf-scroll').focus();");
  await turnTo(3, () => press(keys.right));
  assert.match((await readerState()).text, /A standard mandatory argument/);
  await turnTo(2, () => press(keys.left));

  // Zoom by the buttons and the keys, then by Ctrl+wheel and a touchpad pinch over the page.
  const fitted = (await readerState()).width;
  await clickButton('Zoom in', '.reader-toolbar');
  await zoomBecomes('105%');
  await host.execute("document.querySelector('.pdf-scroll').focus();");
  await press('+');
  await zoomBecomes('110%');
  await press('-');
  await zoomBecomes('105%');
  const middle = await readerMiddle();
  await host.execute("window.e2eWheel = []; window.addEventListener('wheel', (event) => window.e2eWheel.push(event.deltaY), true);");
  await pointer.play(`ctrl-wheel ${middle.x} ${middle.y} 1`);
  const [deltaY] = await until('the wheel turn', () => host.execute('return window.e2eWheel.length ? window.e2eWheel : null;'));
  const wheeled = 1.05 * Math.exp(-deltaY / 100);
  await zoomBecomes(`${Math.round(wheeled * 100)}%`);
  assert.deepEqual(await pointer.play(`pinch ${middle.x} ${middle.y} 1.1 1.5 2.5 3`), { played: 4, selected: true });
  const pinched = wheeled * 3;
  await zoomBecomes(`${Math.round(pinched * 100)}%`);
  state = await until('the page drawn at the pinched zoom', async () => {
    const now = await readerState();
    return Math.abs(now.width - fitted * pinched) < 3 ? now : null;
  });
  assert.equal(state.pageScale, 1, 'the pinch zooms the page, not the window');
  await host.typeInto('.reader-zoom-input', `100${keys.enter}`);
  await zoomBecomes('100%');

  // The excerpts: each card's source jumps to its page, where its mark lies over its text.
  for (const [excerpt, pageNumber] of [
    [excerpts.mandatory, 3],
    [excerpts.error, 5],
  ]) {
    await clickButton(`View source for ${excerpt.quote}`, '.map-panel');
    const seen = await until(`the mark on page ${pageNumber}`, () =>
      host.execute(
        `const [text, want] = arguments;
         if (document.querySelector('.reader-page-input')?.value !== String(want)) return null;
         const mark = document.querySelector('.pdf-highlight.is-active');
         const run = [...document.querySelectorAll('.pdf-page .textLayer span')].find((span) => span.textContent.includes(text.slice(0, 20)));
         if (!mark || !run) return null;
         return { mark: mark.getBoundingClientRect().toJSON(), run: run.getBoundingClientRect().toJSON() };`,
        [excerpt.quote, pageNumber],
      ),
    );
    const width = Math.min(seen.mark.right, seen.run.right) - Math.max(seen.mark.left, seen.run.left);
    const height = Math.min(seen.mark.bottom, seen.run.bottom) - Math.max(seen.mark.top, seen.run.top);
    assert.ok(width > 0.8 * seen.run.width && height > 0.5 * seen.run.height, JSON.stringify(seen));
  }
  await shoot('jump-1280');

  // Continuous scrolling: the keys move through the list; only pages near the view are drawn.
  await clickButton('Horizontal paging', '.reader-toolbar');
  await until('the list', () => host.execute("return document.querySelectorAll('.continuous-page-slot').length === 21;"));
  await host.execute("document.querySelector('.pdf-scroll').focus();");
  for (const number of [6, 7, 8]) {
    await press(keys.right);
    await until(`slot ${number}`, () =>
      host.execute(
        "return document.querySelector('.reader-page-input').value === arguments[0] && document.querySelector(`.continuous-page-slot[data-pdf-page-number=\"${arguments[0]}\"] .textLayer span`) !== null;",
        [String(number)],
      ),
    );
  }
  state = await readerState();
  assert.ok(state.drawn >= 1 && state.drawn <= 4, `${state.drawn} pages drawn`);
  await shoot('continuous-1280');
  await positionSaved(() => runInPage(storedPosition, guideId), { position: '8', progress: 8 / 21 });
  // Single pages again: the last jump (to page 5) applies again on a mode switch.
  await turnTo(5, () => clickButton('Continuous scrolling', '.reader-toolbar'));
  await turnTo(6, () => clickButton('Next page', '.reader-toolbar'));

  // Back to the library and in again: the page read last.
  await clickButton('Return home');
  await openBookFromCard('LaTeX for authors');
  await until('page 6 again', async () => ((await readerState()).page === '6' ? true : null));
});

test('in the host a region keeps its part of the page and its toolbar through zooms by the button and Ctrl+wheel and a smaller window', async () => {
  await host.request('POST', route('/window/rect'), { width: 1280, height: 800 });
  await untilReader('a page drawn', (now) => now.text !== '');
  // The page may still be taking the window's size after the reopen: a point is looked for until it has settled.
  const start = await until('room on the page away from its text', () =>
    host.execute(`return (${blankPoint})(arguments[0]);`, [{ selector: singlePage, clear: 30, from: { x: 0, y: 0.55 } }]),
  );
  await mouseDrag(host, start, { x: start.x + 160, y: start.y + 90 });
  const place = () => host.execute(`return (${regionPlace})(arguments[0]);`, [{ selector: singlePage }]);
  const first = await until('the region and its toolbar', place);
  assert.ok(first.toolbarBeside, JSON.stringify(first));

  const redrawn = async (what, step) => {
    const before = (await place()).pageWidth;
    await step();
    const seen = await until(`the region after the page is ${what}`, async () => {
      const now = await place();
      return now && Math.abs(now.pageWidth - before) > 1 ? now : null;
    });
    assert.ok(seen.toolbarBeside, `the toolbar beside the region, ${what}: ${JSON.stringify(seen)}`);
    for (const side of ['x', 'y', 'width', 'height']) {
      assert.ok(Math.abs(seen.rect[side] - first.rect[side]) < 0.004, `the same part of the page, ${what}: ${JSON.stringify([first, seen])}`);
    }
  };
  await redrawn('zoomed in by the button', () => clickButton('Zoom in', '.reader-toolbar'));
  await shoot('region-kept');
  await redrawn('zoomed in by Ctrl+wheel', () => pointer.play(`ctrl-wheel ${start.x} ${start.y} -1`));
  await redrawn('in a smaller window', () => host.request('POST', route('/window/rect'), { width: 1000, height: 700 }));
  await host.request('POST', route('/window/rect'), { width: 1280, height: 800 });
});

test('in the host a Chinese PDF without its fonts shows in the fallback fonts, and a cancelled password reopens', async () => {
  for (const [width, height] of [
    [1280, 800],
    [780, 560],
  ]) {
    await host.request('POST', route('/window/rect'), { width, height });
    await host.request('POST', route('/refresh'), {});
    await host.execute(`(${watchHanDrawing})();`);
    await openBookFromCard('CTeX without fonts');
    const state = await untilReader('the Chinese page', (now) => now.page === '3' && /简明教程/.test(now.text));
    assert.ok(state.width > 100);
    assert.equal(
      await host.execute("return document.fonts.check('16px \"TervalonPDF-sc\"', '简明教程') && globalThis.tervalonPdfFallback;"),
      '"TervalonPDF-latin", "TervalonPDF-arabic", "TervalonPDF-sc"',
    );
    // Every Han glyph went onto the canvas with the CJK face of the list already there, fetched for this page alone.
    const drawing = await host.execute(`return (${hanDrawing})();`);
    assert.ok(drawing.glyphs > 0, 'no Han glyph was drawn on the canvas');
    assert.deepEqual(drawing, { glyphs: drawing.glyphs, families: ['TervalonPDF-sc'], withoutTheirFace: 0 });
    assert.deepEqual((await host.execute(`return (${fetchedFallbackFaces})();`)).sort(), ['TervalonPDF-latin', 'TervalonPDF-sc']);
    await shoot(`chinese-${width}`);
    await clickButton('Horizontal paging', '.reader-toolbar');
    await until('page 3 drawn in the list', () =>
      host.execute("return document.querySelector('.continuous-page-slot[data-pdf-page-number=\"3\"] .textLayer span') !== null;"),
    );
    await shoot(`chinese-continuous-${width}`);
    await clickButton('Return home');

    await openBookFromCard('Locked guide');
    await until('the password prompt', () => host.execute("return document.querySelector('#app-dialog-title')?.textContent ?? null;"));
    await clickButton('Cancel', '.modal-backdrop');
    await until('the cancelled state', async () => ((await readerState()).alert === 'Opening the PDF was cancelled.' ? true : null));
    await shoot(`cancelled-${width}`);
    await clickButton('Reopen book', '[role="alert"]');
    await until('the password prompt again', () => host.execute("return document.querySelector('#app-dialog-title')?.textContent ?? null;"));
    await host.typeInElement(await host.element('.modal-backdrop input'), `${documents.facts['user-password-aes256.pdf'].password}${keys.enter}`);
    await until('the unlocked page', async () => (/for authors/.test((await readerState()).text) ? true : null));
    await clickButton('Return home');
  }
});

/** Runs in the page: the book's record as another device synchronised it, saying the document is `size` bytes long. */
async function takeSyncedSize({ bookId, size }) {
  const store = window.tervalonReaderStore;
  const stored = await store.getBook(bookId);
  const updatedAt = stored.updatedAt + 1;
  const data = { ...store.bookRecordData(stored), size, updatedAt };
  const record = { type: 'book', id: bookId, bookId, data, deleted: false, updatedAt, changeId: crypto.randomUUID(), pending: false };
  await store.commitChanges({ nodes: [], removedIds: [], records: [record], book: { ...stored, size, updatedAt }, remoteGuard: record });
  return (await store.getBook(bookId)).size;
}

test('in the host a book opens from its file whatever length a synchronised record gives it', async () => {
  for (const size of [100, Number.MAX_SAFE_INTEGER]) {
    assert.equal(await runInPage(takeSyncedSize, { bookId: syncedId, size }), size);
    await host.request('POST', route('/refresh'), {});
    await openBookFromCard('Guide from another device');
    const state = await until(`the first page with the record's size ${size}`, async () => {
      const now = await readerState();
      return now.alert !== null || (now.page === '1' && /for authors/.test(now.text)) ? now : null;
    });
    assert.equal(state.alert, null);
  }
});
