// The web process's memory while the PDF reader's continuous list scrolls
// through the 1,000-page PDF in the real host (the same book and the same
// scroll as firstPage.mjs, without its timings): resident memory of the
// host's own web process at the library, at page 100 and at page 1000, each
// once the pages in view are drawn, as it stands and again after the page
// was made to collect. Beside each figure, what the page holds then: its
// canvases and text-layer spans, the page readers mounted, the engine's
// pages still holding a drawing's operators or objects, its shared objects
// and the font faces it added. Goal: page 1000 within 1.2× of page 100.
//
//   bash bench/builtHostXvfb.sh bench/reader/scrollMemory.mjs [LAST PAGE]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { readerBundleModules } from '../../e2e/browser/reader-sample.mjs';
import { bundleUiModules } from '../../e2e/browser/store-bundle.mjs';
import { startHost } from '../../e2e/host/harness.mjs';
import { addLibraryBook, cutSource, openReader, pageCount, scrollThrough, webProcessResident } from './libraryBook.mjs';

const lastPage = Math.min(pageCount, Number(process.argv[2] ?? pageCount));
const work = mkdtempSync(path.join(tmpdir(), 'tervalon-scroll-memory-'));
const source = cutSource(work);
const bookId = '00000000-0000-4000-8000-0000000017c1';

/**
 * Runs in the page once page 1 shows: keeps the reader's open document and
 * notes every page the reader asks the engine for, so that what the engine
 * still holds for them can be counted later. The document is found through
 * the shown page's React props: nothing of the app's own publishes it.
 */
function watchEngine() {
  const page = document.querySelector('.pdf-page');
  const fiberKey = Object.keys(page).find((key) => key.startsWith('__reactFiber$'));
  let pdf = null;
  for (let fiber = page[fiberKey]; fiber && !pdf; fiber = fiber.return) {
    const candidate = fiber.memoizedProps?.document;
    if (candidate && typeof candidate.getPage === 'function') pdf = candidate;
  }
  if (!pdf) throw new Error('no open PDF document found behind the page');
  const asked = new Set();
  const getPage = pdf.getPage.bind(pdf);
  pdf.getPage = (number) => {
    asked.add(number);
    return getPage(number);
  };
  window.__benchEngine = { pdf, asked };
}

/** Runs in the page: what it holds now, once the page in view is drawn. */
async function pageHoldings() {
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const shown = () => Number(document.querySelector('.reader-page-input').value);
  const drawnSlot = () => document.querySelector(`.continuous-page-slot[data-pdf-page-number="${shown()}"] .textLayer span`);
  while (!drawnSlot()) await frame();
  const { pdf, asked } = window.__benchEngine;
  let withOperators = 0;
  let withObjects = 0;
  for (const number of asked) {
    const page = await pdf.getPage(number);
    if (page._intentStates.size > 0) withOperators += 1;
    if ([...page.objs].length > 0) withObjects += 1;
  }
  return {
    page: shown(),
    canvases: document.querySelectorAll('canvas').length,
    spans: document.querySelectorAll('.textLayer span').length,
    elements: document.getElementsByTagName('*').length,
    readers: document.querySelectorAll('.continuous-page-slot .pdf-page-reader').length,
    enginePages: asked.size,
    withOperators,
    withObjects,
    commonObjs: [...pdf._transport.commonObjs].length,
    fontFaces: document.fonts.size,
  };
}

// WebKit offers a page no way to ask for a collection: making and dropping
// 128 MiB of array buffers has its script engine collect (past the bytes it
// allows a cycle); the buffers themselves are given back within seconds.
const collect = 'let made = 0; for (let i = 0; i < 16; i += 1) made += new ArrayBuffer(8 * 1024 * 1024).byteLength; return made;';

const host = await startHost();
const storeScript = await bundleUiModules('tervalonReaderStore', readerBundleModules);
const inPage = (fn, arg) => host.runWithScript(storeScript, 'tervalonReaderStore', fn, arg);
const resident = () => webProcessResident(host.processId());

/** Resident MiB now, and the least over 8 s after a collection (its own buffers given back meanwhile). */
async function measure() {
  const now = resident();
  await host.execute(collect);
  let least = Infinity;
  for (let second = 0; second < 8; second += 1) {
    await sleep(1000);
    least = Math.min(least, resident());
  }
  return { now, collected: least };
}

const rows = [];
const show = (where, memory, holdings = null) => {
  rows.push({ where, ...memory, holdings });
  console.log(
    `${where}: ${memory.now.toFixed(0)} MiB resident, ${memory.collected.toFixed(0)} MiB after a collection` +
      (holdings ? ` ${JSON.stringify(holdings)}` : ''),
  );
};

try {
  // Writing the book's bytes through the page takes its time on a busy machine.
  await host.request('POST', `${host.sessionRoute}/timeouts`, { script: 300_000 });
  await addLibraryBook(host, inPage, { bookId, title: 'LaTeX2e sources', source });
  show('library', await measure());
  await host.awaitInPage('page 1 of the book to show', openReader, 'LaTeX2e sources');
  await host.execute(`(${watchEngine.toString()})();`);
  let took = 0;
  let most = 0;
  for (let page = 100; page <= lastPage; page += 100) {
    const part = await host.awaitInPage(`the list to scroll to page ${page}`, scrollThrough, page, 900_000);
    took += part.ms;
    most = Math.max(most, part.mostSlots);
    if (page === 100 || page === lastPage) {
      const holdings = await host.awaitInPage(`page ${part.page} to be drawn`, pageHoldings);
      show(`page ${part.page}`, await measure(), holdings);
    } else {
      console.log(`page ${part.page}: ${resident().toFixed(0)} MiB resident`);
    }
  }
  console.log(`scrolled to page ${lastPage} in ${(took / 1000).toFixed(1)} s, at most ${most} page readers mounted`);
  const [hundred, last] = [rows.find((row) => row.where === 'page 100'), rows.at(-1)];
  if (hundred && last !== hundred) {
    console.log(
      `page ${lastPage} / page 100: ${(last.now / hundred.now).toFixed(2)}× as it stands, ` +
        `${(last.collected / hundred.collected).toFixed(2)}× after a collection (goal: at most 1.2×)`,
    );
  }
} finally {
  await host.stop();
  rmSync(work, { recursive: true, force: true });
}
