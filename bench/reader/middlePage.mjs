// A large real PDF reopened at a middle page, in the real host against the
// browser build in Chromium, in the same run: Debian's source2e.pdf (the
// LaTeX2e sources, 1,221 pages, 5.8 MB), its saved place page 610. The host
// reads its library file by ranges; the browser build holds the bytes in its
// store.
//
// Each round starts the host afresh on a copy of one library that holds the
// book, then Chromium on a copy of one profile that holds it, and in each
// times, from the click on the book's card until page 610 shows (its canvas
// drawn and its text laid out): the first open after the start, back to the
// library, and the open again. The figures are medians over `rounds` (first
// argument, default 5); the goal is a host open within 1.2 times the browser
// build's, on the later open as on the first. Also told, for each open in
// the host, the book reads the page made before the page showed: how
// many, their bytes, and how many waits for them came one after another,
// figures that the machine's load does not change. The load average of the
// machine is told at the start and at the end.
import { mkdtempSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { documentData, readerBook, writeReaderBook } from '../../e2e/browser/reader-sample.mjs';
import { serviceWorkerReady } from '../../e2e/browser/chromium.mjs';
import { serveFolder } from '../../e2e/browser/static-server.mjs';
import { startHost } from '../../e2e/host/harness.mjs';
import { preparedBundle } from '../../e2e/prepared.mjs';
import { chromiumOnCopy, hostOnCopy, launchProfile, removeFolder } from './freshStarts.mjs';
import { addLibraryFile, closeReader, openReader } from './libraryBook.mjs';

const rounds = Number(process.argv[2] ?? 5);
const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const file = '/usr/share/doc/texlive-doc/latex/base/source2e.pdf';
const middle = '610';
const bookId = '00000000-0000-4000-8000-0000000019a1';
const title = 'LaTeX2e sources';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const load = () => loadavg().map((value) => value.toFixed(1)).join(' ');

async function seedHost(storeScript) {
  const home = mkdtempSync(path.join(tmpdir(), 'tervalon-middle-page-'));
  const host = await startHost({ home });
  try {
    const inPage = (fn, arg) => host.runWithScript(storeScript, 'tervalonReaderStore', fn, arg);
    await addLibraryFile(host, inPage, { bookId, title, file, extra: { position: middle } });
  } finally {
    await host.stop();
  }
  return home;
}

/**
 * Runs in the host's page: logs the reads of book files from now on, each
 * with when it was asked, when it was answered and the bytes it asked for.
 */
function watchBookReads() {
  window.__benchReads = [];
  if (window.__benchReadsWatched) return;
  window.__benchReadsWatched = true;
  const plain = window.fetch;
  window.fetch = (url, init) => {
    const cmd = decodeURIComponent(String(url).replace(/^ipc:\/\/localhost\//, ''));
    if (cmd !== 'read_book_range' && cmd !== 'read_book_ranges') return plain(url, init);
    const args = JSON.parse(init.body);
    const bytes = args.ranges ? args.ranges.reduce((sum, [, length]) => sum + length, 0) : args.length;
    const read = { asked: performance.now(), answered: null, bytes };
    window.__benchReads.push(read);
    return plain(url, init).finally(() => {
      read.answered = performance.now();
    });
  };
}

/**
 * The book reads up to `until` (a time of the page): how many, their bytes,
 * and how many waits one after another they make (a read asked when no
 * earlier one was still on its way starts a new wait).
 */
function readsUntil(reads, until) {
  const before = reads.filter((read) => read.asked <= until).sort((a, b) => a.asked - b.asked);
  let waits = 0;
  let busyUntil = -Infinity;
  for (const read of before) {
    if (read.asked >= busyUntil) waits += 1;
    busyUntil = Math.max(busyUntil, read.answered ?? Infinity);
  }
  return { count: before.length, bytes: before.reduce((sum, read) => sum + read.bytes, 0), waits };
}

async function hostRound(seeded) {
  const { host, stop } = await hostOnCopy(seeded, 'tervalon-middle-page-');
  try {
    const open = async () => {
      await host.execute(`(${watchBookReads})();`);
      const start = await host.execute('return performance.now();');
      const shown = await host.awaitInPage(`the middle page of ${title} to show`, openReader, title);
      return { ms: shown.ms, reads: readsUntil(await host.execute('return window.__benchReads;'), start + shown.ms) };
    };
    const first = await open();
    await host.awaitInPage('the library after closing the book', closeReader);
    const again = await open();
    return { first: first.ms, again: again.ms, firstReads: first.reads, reads: again.reads };
  } finally {
    await stop();
  }
}

async function seedChromium(site, storeScript) {
  const profile = mkdtempSync(path.join(tmpdir(), 'tervalon-middle-page-chromium-'));
  const context = await launchProfile(profile);
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    await page.goto(`${site.origin}/index.html`);
    await page.addScriptTag({ content: storeScript });
    const { book, nodes } = readerBook(bookId, title, [], { position: middle });
    await page.evaluate(writeReaderBook, { book, nodes, data: documentData(file) });
    await serviceWorkerReady(page);
  } finally {
    await context.close();
  }
  return profile;
}

async function chromiumRound(site, seeded) {
  const { tab, stop } = await chromiumOnCopy(seeded, 'tervalon-middle-page-chromium-', site.origin);
  try {
    const first = await tab.evaluate(openReader, title);
    await tab.evaluate(closeReader);
    const again = await tab.evaluate(openReader, title);
    return { first: first.ms, again: again.ms };
  } finally {
    await stop();
  }
}

const storeScript = preparedBundle('readerStore');
const site = await serveFolder(dist);
const loadBefore = load();
const seededHost = await seedHost(storeScript);
const seededChromium = await seedChromium(site, storeScript);
const results = { host: [], chromium: [] };
try {
  for (let round = 0; round < rounds; round += 1) {
    const host = await hostRound(seededHost);
    const browser = await chromiumRound(site, seededChromium);
    results.host.push(host);
    results.chromium.push(browser);
    const told = (reads) => `${reads.count} book reads, ${(reads.bytes / 1024).toFixed(0)} KiB, ${reads.waits} waits one after another`;
    console.log(
      `round ${round + 1}: host first ${host.first.toFixed(0)} ms (${told(host.firstReads)}), again ${host.again.toFixed(0)} ms (${told(host.reads)}); ` +
        `Chromium first ${browser.first.toFixed(0)} ms, again ${browser.again.toFixed(0)} ms (load ${load()})`,
    );
  }
} finally {
  await site.close();
  removeFolder(seededHost);
  removeFolder(seededChromium);
}
const figure = (engine, open) => median(results[engine].map((result) => result[open]));
console.log(`source2e.pdf (1,221 pages) reopened at page ${middle}, median of ${rounds} interleaved rounds; load average ${loadBefore} before, ${load()} after`);
for (const open of ['first', 'again']) {
  const host = figure('host', open);
  const browser = figure('chromium', open);
  console.log(
    `${open === 'first' ? 'first open after start' : 'a later open'}: host ${host.toFixed(0)} ms, Chromium ${browser.toFixed(0)} ms, ` +
      `host / Chromium ${(host / browser).toFixed(2)} (goal: at most 1.2)`,
  );
}
