// The reader against bare pdf.js in the real host, on a 1,000-page PDF cut by
// qpdf from Debian's source2e.pdf (the LaTeX2e sources, 1221 pages):
//
// reader: from the click on the book's card until page 1 shows (its canvas
//   drawn and its text laid out): the store's reads, the map, the engine's
//   set-up, the document's opening, the fallback faces the page's text needs
//   (fetched on the first open of the page) and the page's drawing. "first
//   open" is the first book opened after the page loaded; "again" the next
//   ones, with the faces in place.
// bare pdf.js: in the same page, the same engine build (the same worker asset
//   and data folders) opens the same book file by ranges through the same host
//   command, with the reader's chunk size, and draws page 1 at the size the
//   reader drew it; no text layer.
// scroll: the continuous list from page 1 to page 1000, one view height per
//   step, waiting for the current page to be drawn every 25 steps; the most
//   pages drawn at once, and the web process's resident memory before the
//   book opened, after page 1, after the whole scroll and a few seconds later.
//
// Each timing runs `rounds` times (first argument, default 5), alternating;
// the figures are the median and the least. SCROLL=0 leaves the scroll out.
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { readerBundleModules } from '../../e2e/browser/reader-sample.mjs';
import { bundleUiModules } from '../../e2e/browser/store-bundle.mjs';
import { startHost } from '../../e2e/host/harness.mjs';
import {
  addLibraryBook,
  barePdfByRanges,
  closeReader,
  cutSource,
  openReader,
  pageCount,
  pdfEngineScript,
  rangeChunk,
  scrollThrough,
  webProcessMemory,
} from './libraryBook.mjs';

const rounds = Number(process.argv[2] ?? 5);
const work = mkdtempSync(path.join(tmpdir(), 'tervalon-reader-bench-'));
const source = cutSource(work);
const bookId = '00000000-0000-4000-8000-0000000017a1';
const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const workerAsset = readdirSync(path.join(dist, 'assets')).find((name) => /^pdf\.worker.*\.mjs$/.test(name));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0)} ms`;

const engineScript = await pdfEngineScript();
const storeScript = await bundleUiModules('tervalonReaderStore', [...readerBundleModules, 'store/bookFiles.ts']);
const host = await startHost();

const inPage = (fn, arg) => host.runWithScript(storeScript, 'tervalonReaderStore', fn, arg);

/** Runs in the page: how long the fallback fonts took to arrive, as the page's resource timing has it. */
async function fontLoading() {
  const fonts = performance.getEntriesByType('resource').filter((entry) => entry.name.includes('/fonts/'));
  if (fonts.length === 0) return null;
  return Math.max(...fonts.map((entry) => entry.responseEnd)) - Math.min(...fonts.map((entry) => entry.startTime));
}

try {
  // Writing the book's bytes through the page takes its time on a busy machine.
  await host.request('POST', `${host.sessionRoute}/timeouts`, { script: 300_000 });
  await addLibraryBook(host, inPage, { bookId, title: 'LaTeX2e sources', source });
  const { filePath, size } = await inPage((id) => window.tervalonReaderStore.getBook(id), bookId);
  await host.execute(engineScript);
  const resident = () => webProcessMemory(host.processId()).rss;
  const memory = { library: resident() };

  const open = () => host.awaitInPage('page 1 of the book to show', openReader, 'LaTeX2e sources');
  const first = await open();
  memory.firstPage = resident();
  const fonts = await inPage(fontLoading);
  const again = [];
  const bare = [];
  const bareArg = {
    workerUrl: new URL(`assets/${workerAsset}`, 'tervalon://localhost/').href,
    filePath,
    size,
    width: first.width,
    height: first.height,
    chunk: rangeChunk,
  };
  for (let round = 0; round < rounds; round += 1) {
    await host.awaitInPage('the library after closing the book', closeReader);
    // A host without range reads (an older build, for figures before) has no bare baseline.
    bare.push((await inPage(barePdfByRanges, bareArg).catch(() => ({ ms: NaN }))).ms);
    again.push((await open()).ms);
  }
  // Memory on the way shows whether it levels off or keeps growing with the pages passed.
  const scroll = { ms: 0, mostDrawn: 0, mostSlots: 0 };
  memory.onTheWay = [];
  const scrolling = process.env.SCROLL !== '0';
  for (let lastPage = 100; scrolling && lastPage <= pageCount; lastPage += 100) {
    const part = await host.awaitInPage(`the list to scroll to page ${lastPage}`, scrollThrough, lastPage, 900_000);
    Object.assign(scroll, {
      ms: scroll.ms + part.ms,
      page: part.page,
      mostDrawn: Math.max(scroll.mostDrawn, part.mostDrawn),
      mostSlots: Math.max(scroll.mostSlots, part.mostSlots),
      drawnAtEnd: part.drawnAtEnd,
    });
    memory.onTheWay.push(`page ${part.page} ${resident().toFixed(0)} MiB`);
  }
  memory.scrolled = resident();
  if (scrolling) await sleep(5000);
  memory.settled = resident();

  console.log(`source2e.pdf cut to ${pageCount} pages; page 1 drawn at ${first.width} x ${first.height} pixels; ${rounds} rounds; load ${loadavg().map((value) => value.toFixed(1)).join(' ')}`);
  console.log(
    `reader, first open:   ${ms(first.ms)} (fallback fonts its page needed: ${fonts === null ? 'not timed by the engine' : ms(fonts)})`,
  );
  console.log(`reader, again:        median ${ms(median(again))}, least ${ms(Math.min(...again))}`);
  console.log(`bare pdf.js:          median ${ms(median(bare))}, least ${ms(Math.min(...bare))}`);
  console.log(`ratio reader / bare:  ${(median(again) / median(bare)).toFixed(2)} (goal: at most 1.2)`);
  if (scrolling) console.log(
    `continuous list to page ${scroll.page} in ${(scroll.ms / 1000).toFixed(1)} s: at most ${scroll.mostDrawn} pages drawn ` +
      `(${scroll.mostSlots} page readers mounted), ${scroll.drawnAtEnd} at the end`,
  );
  if (scrolling) console.log(
    `web process memory: library ${memory.library.toFixed(0)} MiB, page 1 ${memory.firstPage.toFixed(0)} MiB, ` +
      `after scrolling ${memory.scrolled.toFixed(0)} MiB, 5 s later ${memory.settled.toFixed(0)} MiB`,
  );
  if (scrolling) console.log(`web process memory while scrolling: ${memory.onTheWay.join(', ')}`);
} finally {
  await host.stop();
  rmSync(work, { recursive: true, force: true });
}
