// Whether an excerpt survives leaving its book at once: in Chromium on the
// browser build and in the real host, on a PDF (the LaTeX user guide Debian
// ships) whose map holds 20 or 2,000 cards. Each trial selects a text run of
// page 2 not marked yet, presses "Add Yellow excerpt to the mind map", and
// `gap` ms later leaves: "Return home"; "Return home" then another book's
// card; a reload; the window closed (the host: the page's window.close(), a
// new host on the same data; Chromium: the tab closed from the driver as soon
// as the click's script returned, plus the gap, and a new tab of the same
// profile). A gap of 0 leaves in the click's own task. Then the book is
// opened again: "kept" when the store holds the excerpt and page 2 shows one
// mark more than before; any notice that says "Could not save" is printed.
//   bash bench/excerpt-leave/run.sh [chromium|host] [gaps, e.g. 0,5,20,150] [sizes, e.g. 20,2000]
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, runPageScript } from '../../e2e/browser/chromium.mjs';
import { canvasBook, largeMap } from '../../e2e/browser/canvas-sample.mjs';
import { addThenLeave, singlePage } from '../../e2e/browser/excerpt-page.mjs';
import { mapBundleModules } from '../../e2e/browser/map-sample.mjs';
import { serveFolder } from '../../e2e/browser/static-server.mjs';
import { bundleUiModules } from '../../e2e/browser/store-bundle.mjs';
import { startHost, until } from '../../e2e/host/harness.mjs';

const dist = process.env.TERVALON_BENCH_DIST ?? fileURLToPath(new URL('../../ui/dist', import.meta.url));
const only = process.argv[2] ?? null;
const gaps = process.argv[3]?.split(',').map(Number) ?? [0, 5, 20, 150];
const sizes = process.argv[4]?.split(',').map(Number) ?? [20, 2000];
const leaves = ['home', 'book', 'reload', 'window'];
const guide = readFileSync('/usr/share/doc/texlive-doc/latex/base/usrguide.pdf');


function bookOf(count, id, title) {
  const map = largeMap(count, id);
  map.book = { ...canvasBook(id, title), size: guide.length, sha256: id.slice(-2).repeat(32) };
  map.nodes[0].title = title;
  return map;
}
const books = sizes.map((count, n) => bookOf(count, `00000000-0000-4000-8000-000000000f${String(n).padStart(2, '0')}`, `Guide with ${count} cards`));
const other = bookOf(1, '00000000-0000-4000-8000-000000000fee', 'Another guide');

/** Runs in the page: stores each book with the guide's bytes and its cards. */
async function writeBooks({ bytes, maps }) {
  const buffer = Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0)).buffer;
  for (const { book, nodes } of maps) await window.tervalonMap.commitNewBook({ ...book, bytes: buffer.slice(0) }, nodes);
  return true;
}

/** Runs in the page: opens the book whose card holds `title` once the library shows it. */
function openCard(title) {
  const card = [...document.querySelectorAll('.book-card')].find((each) => each.textContent.includes(title));
  card?.querySelector('.book-open')?.click();
  return Boolean(card);
}

/** Runs in the page: page 2 drawn with its text; the marks on it and the text runs not marked yet. Turns to page 2 from page 1. */
function pageState(selector) {
  const page = document.querySelector(selector);
  const layer = page?.querySelector('.textLayer');
  const shown = document.querySelector('.reader-page-input')?.value;
  if (shown === '1') document.querySelector('button[aria-label="Next page"]')?.click();
  if (!page || !layer || !(page.querySelector('canvas')?.width > 1) || shown !== '2') return null;
  const marks = [...page.querySelectorAll('.pdf-highlight')].map((mark) => mark.getBoundingClientRect());
  const runs = [...layer.querySelectorAll('span')]
    .filter((span) => /^[A-Za-z][A-Za-z ,.]{7,}[A-Za-z]$/.test(span.textContent ?? ''))
    .filter((span) => {
      const box = span.getBoundingClientRect();
      return !marks.some((mark) => mark.left < box.right && box.left < mark.right && mark.top < box.bottom && box.top < mark.bottom);
    })
    .map((span) => span.textContent);
  return { marks: marks.length, runs };
}

/** Runs in the page: selects the text run `text` of page 2. */
function selectRun({ selector, text }) {
  const span = [...document.querySelectorAll(`${selector} .textLayer span`)].find((each) => each.textContent === text);
  const node = span?.firstChild;
  if (!node) return false;
  const range = document.createRange();
  range.setStart(node, 0);
  range.setEnd(node, node.data.length);
  window.getSelection().removeAllRanges();
  window.getSelection().addRange(range);
  return true;
}

const selectionToolbar = () => document.querySelector('.selection-toolbar[aria-label="Selected-text actions"]') !== null;

/** Runs in the page: the stored excerpts of the book `bookId` whose quote is `quote`. */
async function storedQuotes({ bookId, quote }) {
  const nodes = await window.tervalonMap.listNodes(bookId);
  return nodes.filter((node) => node.quote?.trim() === quote.trim()).length;
}

/** Runs in the page: starts a log of the notices shown from now on. */
function watchNotices() {
  window.__leaveNotices = [];
  new MutationObserver(() => {
    for (const toast of document.querySelectorAll('.toast')) {
      if (!window.__leaveNotices.includes(toast.textContent)) window.__leaveNotices.push(toast.textContent);
    }
  }).observe(document.body, { subtree: true, childList: true, characterData: true });
  return true;
}

const poll = (what, check, ms = 120_000) => until(what, check, ms);

/**
 * One trial through `engine`: { run(fn, arg), library(), leaveWindow(gap), mapScript() }.
 * Gives 'kept' or what was missing, with the notices about saving.
 */
async function trial(engine, map, leave, gap) {
  const { run } = engine;
  await poll('the book card', () => run(openCard, map.book.title));
  const before = await poll('page 2 drawn', () => run(pageState, singlePage));
  const quote = before.runs[0];
  if (!quote) throw new Error('no unmarked text run left on page 2');
  if (!(await run(selectRun, { selector: singlePage, text: quote }))) throw new Error(`no text run ${quote}`);
  await poll('the selection toolbar', () => run(selectionToolbar), 30_000);
  await run(watchNotices);
  if (leave === 'window') await engine.leaveWindow(gap);
  else {
    await run(addThenLeave, { color: 'Yellow', gap, leave, other: other.book.title });
    if (leave === 'book') {
      await poll('the other book', () =>
        run((title) => [...document.querySelectorAll('.canvas-card-body')].some((card) => card.textContent === title), other.book.title),
      );
      await run(() => document.querySelector('.map-floating-toolbar button[aria-label="Return home"]').click());
    }
  }
  const notices = leave === 'reload' || leave === 'window' ? [] : await run(() => window.__leaveNotices ?? []);
  await engine.library();
  await poll('the book card', () => run(openCard, map.book.title));
  const after = await poll('page 2 drawn again', () => run(pageState, singlePage));
  // The marks are drawn once the map's cards are read: a moment after the page.
  const marked = await poll('the mark', async () => ((await run(pageState, singlePage))?.marks ?? 0) > before.marks, 3_000).catch(() => false);
  await engine.mapScript();
  const stored = await run(storedQuotes, { bookId: map.book.id, quote });
  notices.push(...(await run(() => window.__leaveNotices ?? [])));
  await run(() => document.querySelector('.map-floating-toolbar button[aria-label="Return home"]').click());
  await engine.library();
  const saveNotices = notices.filter((text) => /save/i.test(text));
  const outcome = stored === 1 && marked ? 'kept' : `lost (row ${stored}, mark ${marked ? 'yes' : 'no'}, page ${after.marks})`;
  return saveNotices.length ? `${outcome}; ${saveNotices.join(' / ')}` : outcome;
}

async function measure(label, engine) {
  const bytes = guide.toString('base64');
  await engine.mapScript();
  await engine.run(writeBooks, { bytes, maps: [...books, other] });
  await engine.reload();
  for (const map of books) {
    for (const leave of leaves) {
      const row = [];
      for (const gap of gaps) row.push(`${gap} ms: ${await trial(engine, map, leave, gap)}`);
      console.log(`${label.padEnd(9)} ${String(map.nodes.length).padStart(5)} cards  ${leave.padEnd(7)} ${row.join(' | ')}`);
    }
  }
}

async function inChromium(mapScript) {
  const site = await serveFolder(dist);
  const browser = await launchChromium({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
  let tab = browser.context.pages()[0] ?? (await browser.context.newPage());
  try {
    const library = async () => {
      await tab.locator('.book-card').first().waitFor({ timeout: 120_000 });
    };
    await tab.goto(`${site.origin}/`);
    await tab.locator('.app').waitFor();
    const engine = {
      run: (fn, arg) => tab.evaluate(fn, arg ?? null),
      mapScript: async () => {
        if (!(await tab.evaluate(() => 'tervalonMap' in window))) await runPageScript(tab, mapScript);
      },
      reload: async () => {
        await tab.reload();
        await library();
      },
      library,
      async leaveWindow(gap) {
        await tab.evaluate(addThenLeave, { color: 'Yellow', gap: 0, leave: 'stay' });
        if (gap > 0) await new Promise((resolve) => setTimeout(resolve, gap));
        await tab.close();
        tab = await browser.context.newPage();
        await tab.goto(`${site.origin}/`);
      },
    };
    await measure('Chromium', engine);
  } finally {
    await browser.close();
    await site.close();
  }
}

async function inHost(mapScript) {
  // One data folder for every host of the run: a closed window's next host reads it.
  const home = mkdtempSync(join(tmpdir(), 'tervalon-bench-leave-'));
  let host = await startHost({ home });
  const started = async () => {
    await host.waitForPage();
    await host.request('POST', `${host.sessionRoute}/window/rect`, { width: 1280, height: 800 });
  };
  try {
    await started();
    await poll('the application', () => host.execute("return document.querySelector('.app') !== null;"));
    const library = async () => {
      await host.waitForPage();
      await poll('the library', () => host.execute("return document.querySelector('.book-card') !== null;").catch(() => false));
    };
    const engine = {
      run: (fn, arg) => host.runFunction(fn.toString(), arg),
      mapScript: async () => {
        if (!(await host.execute("return 'tervalonMap' in window;"))) await host.execute(mapScript);
      },
      reload: async () => {
        await host.request('POST', `${host.sessionRoute}/refresh`, {});
        await library();
      },
      library,
      async leaveWindow(gap) {
        await host.execute(`(${addThenLeave})(arguments[0]); return true;`, [{ color: 'Yellow', gap, leave: 'window' }]);
        await host.exitStatus(60_000, { untilGone: true });
        await host.stop();
        host = await startHost({ home });
        await started();
      },
    };
    await measure('host', engine);
  } finally {
    await host.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

const mapScript = await bundleUiModules('tervalonMap', mapBundleModules);
console.log(`an excerpt added, then its book left after a gap; gaps ${gaps.join(', ')} ms`);
if (only !== 'host') await inChromium(mapScript);
if (only !== 'chromium') await inHost(mapScript);
