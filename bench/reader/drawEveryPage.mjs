// Every page of a set of PDFs drawn by the reader, in the real host or in the
// browser build in Chromium, against bare pdf.js drawing the same page in the
// same page and run. The documents (drawnDocuments.mjs): the end-to-end
// suite's PDFs that open without a password, pages 1-100 of Debian's TikZ and
// PGF manual, and scanned pages made from Debian's photographs.
//
// Each document is imported as a reader imports it (the host's file dialog;
// the browser build's file input) and opens at page 1. Then each page is
// asked for in turn (the toolbar's next page button; page 1 last, typed into
// the page field; a book of one page by opening it again from its card) and
// timed from the ask until the single page shows it: its canvas put in place
// (the reader shows a page's canvas only once it is drawn), the page marked as
// stopped by its document's backstop, or no end in ten minutes. A drawn page that says a picture on it is too large to show is
// "named". Right after each page, bare pdf.js (the same engine build and
// data folders, the book's bytes already in the page, the document opened
// once) draws the same page to a canvas of the width the reader drew it at.
//
//   bash bench/builtHostXvfb.sh bench/reader/drawEveryPage.mjs host|chromium DOCUMENTS_FOLDER [CONDITION] [TITLES]
//
// TITLES, a regular expression, keeps only the documents whose titles match it.
import { readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchWithPage, openEmptyLibrary } from '../../e2e/browser/library-page.mjs';
import { serveFolder } from '../../e2e/browser/static-server.mjs';
import { makeFileChooser } from '../../e2e/host/file-chooser.mjs';
import { startHost } from '../../e2e/host/harness.mjs';
import { drawnDocuments } from './drawnDocuments.mjs';
import { pdfEngineScript } from './libraryBook.mjs';

const engine = process.argv[2];
const documentsFolder = path.resolve(process.argv[3] ?? '');
const condition = process.argv[4] ?? '';
const titles = new RegExp(process.argv[5] ?? '');
if (!['host', 'chromium'].includes(engine) || !process.argv[3]) {
  console.error('usage: drawEveryPage.mjs host|chromium DOCUMENTS_FOLDER [CONDITION]');
  process.exit(2);
}
const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const workerAsset = readdirSync(path.join(dist, 'assets')).find((name) => /^pdf\.worker.*\.mjs$/.test(name));
const pageLimitMs = 600_000;
const trace = (line) => process.env.BENCH_TRACE && process.stderr.write(`${new Date().toISOString()} ${line}\n`);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Runs in the page: asks for `page` (by the next page button, or typed into
// the page field) and notes in window.__benchDraw when the single page shows
// it drawn or stopped.
function askForPage({ page, typed, card }) {
  const state = { outcome: null, ms: null };
  window.__benchDraw = state;
  const start = performance.now();
  const single = () => document.querySelector('.reader-shell:not(.pdf-page-reader) > .pdf-scroll > .pdf-page');
  const asked = () => document.querySelector('.reader-page-input')?.value === String(page);
  const observer = new MutationObserver((records) => {
    const element = single();
    if (state.ms !== null || !element || !asked()) return;
    if (element.classList.contains('is-undrawn')) {
      state.ms = performance.now() - start;
      state.outcome = 'stopped';
      observer.disconnect();
      return;
    }
    const shown = records.some(
      (record) =>
        record.type === 'childList' &&
        element.contains(record.target) &&
        record.target.classList.contains('pdf-canvas') &&
        [...record.addedNodes].some((node) => node instanceof HTMLCanvasElement),
    );
    if (!shown) return;
    state.ms = performance.now() - start;
    state.width = element.querySelector('.pdf-canvas canvas').width;
    observer.disconnect();
    // The page's notes come with its canvas or a render after it.
    setTimeout(() => {
      state.outcome = single()?.querySelector('.pdf-page-picture-left-out') ? 'named' : 'drawn';
    }, 200);
  });
  observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['class'] });
  if (card) {
    const cards = [...document.querySelectorAll('.book-card')];
    (cards.find((element) => element.textContent.includes(card)) ?? cards[0]).querySelector('.book-open').click();
  } else if (typed) {
    const input = document.querySelector('.reader-page-input');
    input.focus();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, String(page));
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.blur();
  } else {
    document.querySelector('.reader-toolbar button[aria-label="Next page"]').click();
  }
  return true;
}

// Runs in the page: what the page shows while no outcome came.
const showing = () => ({
  result: window.__benchDraw,
  still: document.querySelector('.pdf-page-drawing') !== null,
});

// Runs in the page: gets the book's bytes (untimed) and opens it in bare
// pdf.js with the reader's data folders, as window.__benchBare.
function openBare({ workerUrl, source }) {
  window.__benchBare = { ready: false, error: null };
  (async () => {
    let data;
    if (source.url) {
      data = new Uint8Array(await (await fetch(source.url)).arrayBuffer());
    } else {
      data = new Uint8Array(source.size);
      // The most the host's command reads at once.
      const piece = 4 * 2 ** 20;
      for (let offset = 0; offset < source.size; offset += piece) {
        const length = Math.min(piece, source.size - offset);
        const bytes = await window.__TERVALON_IPC__.invoke('read_book_range', { path: source.path, offset, length });
        data.set(new Uint8Array(bytes), offset);
      }
    }
    const pdfjs = window.benchPdfjs;
    pdfjs.GlobalWorkerOptions.workerSrc = workerUrl;
    await window.__benchBare.task?.destroy();
    // The reader's own options, less its bounds on pictures and canvases.
    const options = { data, cMapPacked: true, useSystemFonts: true, isEvalSupported: false };
    const folders = { cMapUrl: 'cmaps', standardFontDataUrl: 'standard_fonts', wasmUrl: 'wasm', iccUrl: 'iccs' };
    for (const [option, name] of Object.entries(folders)) options[option] = new URL(`pdfjs/${name}/`, document.baseURI).href;
    const task = pdfjs.getDocument(options);
    window.__benchBare = { ready: true, task, pdf: await task.promise, error: null };
  })().catch((error) => {
    window.__benchBare = { ready: true, error: String(error) };
  });
  return true;
}

// Runs in the page: bare pdf.js draws `page` `width` canvas pixels wide; the
// time is noted in window.__benchBareDraw.
function bareDraw({ page, width }) {
  const state = { ms: null, error: null };
  window.__benchBareDraw = state;
  const start = performance.now();
  (async () => {
    const pdfPage = await window.__benchBare.pdf.getPage(page);
    const viewport = pdfPage.getViewport({ scale: width / pdfPage.getViewport({ scale: 1 }).width });
    const canvas = document.createElement('canvas');
    canvas.width = Math.floor(viewport.width);
    canvas.height = Math.floor(viewport.height);
    await pdfPage.render({ canvas: null, canvasContext: canvas.getContext('2d'), viewport }).promise;
    state.ms = performance.now() - start;
    pdfPage.cleanup();
    canvas.width = 0;
    canvas.height = 0;
  })().catch((error) => {
    state.error = String(error);
    state.ms = performance.now() - start;
  });
  return true;
}

/** Polls `read` (in the page) until `done` says so or `limitMs` passes; gives the last value read. */
async function pollUntil(read, done, limitMs) {
  const end = Date.now() + limitMs;
  for (;;) {
    const value = await read();
    if (done(value) || Date.now() > end) return value;
    await sleep(50);
  }
}

/** What the engine's page does for the measurement: `run(fn, arg)` runs `fn` in the page, synchronously. */
async function hostEngine() {
  const chooser = makeFileChooser(path.join(documentsFolder, `chooser-${process.pid}`));
  const host = await startHost({ env: chooser.env });
  await host.waitForPage();
  const run = (fn, arg) => host.execute(`return (${fn})(arguments[0]);`, [arg]);
  await pollUntil(() => run(() => document.querySelector('.empty-library') !== null), Boolean, 60_000);
  await host.execute(await pdfEngineScript());
  const books = path.join(host.appData, 'books');
  return {
    run,
    async importBook(file) {
      chooser.answer([`pick ${file}`]);
      await run(() => document.querySelector('.sidebar-nav button[aria-label="Add book"]').click());
    },
    // The newest file of the books folder is the book just imported.
    bareSource() {
      const newest = readdirSync(books)
        .map((name) => ({ name, stat: statSync(path.join(books, name)) }))
        .sort((a, b) => b.stat.mtimeMs - a.stat.mtimeMs)[0];
      return { path: `books/${newest.name}`, size: newest.stat.size };
    },
    workerUrl: new URL(`assets/${workerAsset}`, 'tervalon://localhost/').href,
    async close() {
      await host.closeWindow().catch(() => {});
      await host.stop();
    },
  };
}

async function chromiumEngine() {
  const site = await serveFolder(dist);
  const { browser, page } = await launchWithPage({ viewport: { width: 1280, height: 800 } });
  await openEmptyLibrary(page, site.origin);
  await page.evaluate(await pdfEngineScript());
  let current = null;
  // The bare engine's copy of the book comes from the driver, beside the app's own files.
  await page.route(`${site.origin}/bench-book`, (route) => route.fulfill({ path: current, contentType: 'application/pdf' }));
  return {
    run: (fn, arg) => page.evaluate(`(${fn})(${JSON.stringify(arg)})`),
    async importBook(file) {
      current = file;
      await page.locator('input[type=file]').setInputFiles(file);
    },
    bareSource: () => ({ url: `${site.origin}/bench-book` }),
    workerUrl: `${site.origin}/assets/${workerAsset}`,
    async close() {
      await browser.close();
      await site.close();
    },
  };
}

// Runs in the page: whether the reader shows the book's page 1 (drawn or stopped).
const firstPageShown = () => {
  const page = document.querySelector('.reader-shell:not(.pdf-page-reader) > .pdf-scroll > .pdf-page');
  return (
    document.querySelector('.reader-page-input')?.value === '1' &&
    page !== null &&
    (page.classList.contains('is-undrawn') || page.querySelector('.pdf-canvas canvas') !== null)
  );
};

// Runs in the page: back to the library, ready for the next import.
const toLibrary = () => {
  document.querySelector('.map-floating-toolbar button').click();
  return true;
};

/** Asks for the page in the reader, then in bare pdf.js; gives both outcomes. */
async function measurePage(page, { run }, ask) {
  await run(askForPage, { page, ...ask });
  const seen = await pollUntil(() => run(showing), (value) => value.result.outcome !== null, pageLimitMs);
  const app = seen.result.outcome
    ? seen.result
    : { outcome: seen.still ? 'still drawing' : 'nothing shown', ms: pageLimitMs };
  const width = app.width ?? 800;
  await run(bareDraw, { page, width });
  const bare = await pollUntil(() => run(() => window.__benchBareDraw), (value) => value.ms !== null, pageLimitMs);
  return { page, app, bare };
}

async function measureDocument(document, engine) {
  await engine.importBook(document.file);
  trace(`imported ${document.title}`);
  await pollUntil(() => engine.run(firstPageShown), Boolean, pageLimitMs);
  await engine.run(openBare, { workerUrl: engine.workerUrl, source: engine.bareSource() });
  const bare = await pollUntil(() => engine.run(() => ({ ready: window.__benchBare.ready, error: window.__benchBare.error })), (value) => value.ready, pageLimitMs);
  if (bare.error) throw new Error(`bare pdf.js did not open ${document.title}: ${bare.error}`);
  trace('bare pdf.js opened');
  const pages = [];
  for (let page = 2; page <= document.pages; page += 1) pages.push(await measurePage(page, engine, {}));
  const toCards = async () => {
    await engine.run(toLibrary);
    await pollUntil(() => engine.run(() => document.querySelector('.book-card') !== null), Boolean, 60_000);
  };
  if (document.pages > 1) {
    pages.push(await measurePage(1, engine, { typed: true }));
  } else {
    // The one page is asked for by opening the book again from its card.
    await toCards();
    pages.push(await measurePage(1, engine, { card: path.basename(document.file, '.pdf') }));
  }
  await engine.run(() => {
    window.__benchBare.task.destroy();
    return true;
  });
  await toCards();
  return pages;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${Math.round(value)} ms`;

function report(document, pages) {
  const notDrawn = pages.filter((page) => page.app.outcome !== 'drawn' && !(document.what && page.app.outcome === 'named'));
  const lines = [];
  if (document.what) {
    for (const { app, bare } of pages) {
      lines.push(
        `  ${document.title} (${document.what}): ${app.outcome} in ${ms(app.ms)}, bare pdf.js ${bare.error ? `failed (${bare.error})` : ms(bare.ms)}` +
          (bare.error ? '' : `, ratio ${(app.ms / bare.ms).toFixed(2)}`),
      );
    }
  } else {
    for (const { page, app } of notDrawn) lines.push(`  ${document.title} page ${page}: ${app.outcome} after ${ms(app.ms)}`);
  }
  return lines;
}

const documents = drawnDocuments(documentsFolder).filter((document) => titles.test(document.title));
const results = new Map();
const failures = [];
const opened = engine === 'host' ? await hostEngine() : await chromiumEngine();
const started = new Date();
try {
  for (const document of documents) {
    try {
      const pages = await measureDocument(document, opened);
      results.set(document, pages);
      process.stderr.write(`${document.title}: ${pages.length} pages\n`);
    } catch (error) {
      failures.push(`${document.title} not measured: ${error.message}`);
      break;
    }
  }
} finally {
  await opened.close();
}

console.log(`${engine === 'host' ? 'the host' : 'Chromium'}${condition ? `, ${condition}` : ''}, from ${started.toISOString().slice(0, 16)}Z:`);
const measured = documents.filter((document) => results.has(document));
const groups = [...new Set(measured.map((document) => document.group))];
for (const group of groups) {
  const members = measured.filter((document) => document.group === group);
  const pages = members.flatMap((document) => results.get(document));
  // A named page's picture was left out, which bare pdf.js draws: no ratio for it.
  const drawn = pages.filter((page) => page.app.outcome === 'drawn');
  const named = pages.filter((page) => page.app.outcome === 'named').length;
  const ratios = drawn.filter((page) => !page.bare.error).map((page) => page.app.ms / page.bare.ms);
  console.log(
    `${group}: ${drawn.length + named}/${pages.length} drawn${named ? ` (${named} named)` : ''}; ` +
      `reader median ${ms(median(drawn.map((page) => page.app.ms)))}, worst ${ms(Math.max(...drawn.map((page) => page.app.ms)))}; ` +
      `reader / bare pdf.js median ${median(ratios).toFixed(2)}, worst ${Math.max(...ratios).toFixed(2)}`,
  );
  for (const document of members) for (const line of report(document, results.get(document))) console.log(line);
}
for (const failure of failures) console.log(failure);
