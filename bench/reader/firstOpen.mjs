// The first book opened after the app starts against a later open of the same
// book, in the real host and in the browser build in Chromium, on the Chinese
// documents that the end-to-end suite prepares (e2e/prepare.mjs): the CTeX
// manual with its fonts taken out (its page 3 needs a CJK fallback face) and
// the Chinese Debian reference as an EPUB.
//
// Each round starts the app afresh on a copy of one library that already
// holds both books (the host's data folders, Chromium's profile), the PDF
// listed first, so that no round's opens reorder the next round's library; then
// times, from the click on the book's card: the first open, back to the
// library, and the open again. A PDF is shown when its page's canvas is drawn
// and its text laid out, an EPUB when its frame shows text with its fonts
// loaded. The figures are medians over `rounds` (first argument, default 5);
// the goal is a first open within 1.5 times a later one. A second argument
// `host` leaves Chromium out (any other word keeps it); a third, the
// milliseconds between the library showing its books and the click (default
// 0, a click at once), gives what the app prepares while a reader looks for
// the book its time. Also told: the
// fallback font files the page fetched, the longest the reader showed
// nothing but an empty panel (no loading state, no page), and the medians of
// when each step of the open showed on screen, to tell where a first open
// loses its time.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { documentData, readerBook, writeReaderBook } from '../../e2e/browser/reader-sample.mjs';
import { serviceWorkerReady } from '../../e2e/browser/chromium.mjs';
import { serveFolder } from '../../e2e/browser/static-server.mjs';
import { startHost, until } from '../../e2e/host/harness.mjs';
import { preparedBundle, preparedDocuments } from '../../e2e/prepared.mjs';
import { chromiumOnCopy, hostOnCopy, launchProfile } from './freshStarts.mjs';

const rounds = Number(process.argv[2] ?? 5);
const hostOnly = process.argv[3] === 'host';
const pause = Number(process.argv[4] ?? 0);
const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const documents = preparedDocuments();
// The PDF is the newer book, the library's first: the one read last.
const books = [
  {
    ...readerBook('00000000-0000-4000-8000-0000000018a1', 'CTeX without fonts', [], { position: '3', updatedAt: 1_700_000_001_000 }),
    file: 'ctex-without-fonts.pdf',
    kind: 'pdf',
  },
  {
    ...readerBook('00000000-0000-4000-8000-0000000018b1', 'Debian 参考手册', [], { format: 'epub', filename: 'reference.epub' }),
    file: 'debian-reference-zh.epub',
    kind: 'epub',
  },
];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/**
 * Runs in the page: clicks the card, then watches every frame until the first
 * page shows; the time, the longest stretch in which the reader was open
 * but showed neither a page nor its loading state, and the time each step
 * first showed: the reader's frame, the page element or the book's frame
 * (the document opened), the book's content document loaded.
 */
function openAndWatch({ title, kind }) {
  return new Promise((resolve) => {
    const card = [...document.querySelectorAll('.book-card')].find((element) => element.textContent.includes(title));
    const start = performance.now();
    let blankSince = null;
    let longestBlank = 0;
    const steps = {};
    const step = (name, reached) => {
      if (reached && steps[name] === undefined) steps[name] = performance.now() - start;
    };
    const pdfShown = () => {
      const page = document.querySelector('.reader-shell > .pdf-scroll > .pdf-page');
      return Boolean(page?.querySelector('canvas')?.width > 1 && page.querySelector('.textLayer span'));
    };
    const epubShown = () => {
      const frame = document.querySelector('.epub-stage iframe');
      const page = frame?.contentDocument;
      return Boolean(
        frame.style.visibility !== 'hidden' &&
          page?.readyState === 'complete' &&
          page.fonts.status === 'loaded' &&
          page.body?.textContent.trim(),
      );
    };
    const check = () => {
      const now = performance.now();
      step('reader', document.querySelector('.reader-shell'));
      step('page', document.querySelector('.reader-shell > .pdf-scroll > .pdf-page, .epub-stage iframe'));
      step('loaded', document.querySelector('.epub-stage iframe')?.contentDocument?.readyState === 'complete');
      if (kind === 'pdf' ? pdfShown() : document.querySelector('.epub-stage iframe') && epubShown()) {
        if (blankSince !== null) longestBlank = Math.max(longestBlank, now - blankSince);
        resolve({ ms: now - start, blank: longestBlank, steps });
        return;
      }
      const open = document.querySelector('.reader-shell');
      const working = document.querySelector('.reader-shell [role="status"]');
      if (open && !working) blankSince ??= now;
      else if (blankSince !== null) {
        longestBlank = Math.max(longestBlank, now - blankSince);
        blankSince = null;
      }
      requestAnimationFrame(check);
    };
    card.querySelector('.book-open').click();
    requestAnimationFrame(check);
  });
}

/** Runs in the page: back to the library. */
async function closeReader() {
  document.querySelector('.map-floating-toolbar button[aria-label="Return home"]').click();
  while (!document.querySelector('.book-card')) await new Promise((resolve) => setTimeout(resolve, 20));
}

/** Runs in the page: the fallback font files fetched so far (resource timing) and the faces loaded (font set); an installed face loads without a fetch. */
function fetchedFonts() {
  const timed = performance
    .getEntriesByType('resource')
    .filter((entry) => entry.name.includes('/fonts/'))
    .map((entry) => entry.name.replace(/.*\/fonts\//, ''));
  const faces = [...document.fonts]
    .filter((face) => face.family.replace(/"/g, '').startsWith('TervalonPDF-') && face.status !== 'unloaded')
    .map((face) => face.family.replace(/"/g, ''));
  return { timed, faces };
}

/** The median time of each step the opens reached, in the order they came. */
function stepMedians(opens) {
  const names = [...new Set(opens.flatMap((open) => Object.keys(open.steps)))];
  const medians = names.map((name) => [name, median(opens.map((open) => open.steps[name]).filter((ms) => ms !== undefined))]);
  return medians
    .sort((a, b) => a[1] - b[1])
    .map(([name, ms]) => `${name} ${ms.toFixed(0)}`)
    .join(', ');
}

function summary(label, samples) {
  const first = median(samples.map((sample) => sample.first.ms));
  const again = median(samples.map((sample) => sample.again.ms));
  const blank = Math.max(...samples.map((sample) => sample.first.blank));
  const fonts = samples.at(-1).fonts;
  const fetched = `files ${fonts.timed.join(' ') || 'none'}, faces ${fonts.faces.join(' ') || 'none'}`;
  return (
    `${label.padEnd(14)} first ${first.toFixed(0).padStart(6)} ms   again ${again.toFixed(0).padStart(6)} ms   ` +
    `ratio ${(first / again).toFixed(2)} (goal at most 1.5)   longest empty panel ${blank.toFixed(0)} ms   fonts: ${fetched}\n` +
    `${''.padEnd(14)} steps of the first open: ${stepMedians(samples.map((sample) => sample.first))}; of the later one: ${stepMedians(samples.map((sample) => sample.again))} (ms)`
  );
}

async function hostRounds(storeScript) {
  const seeded = mkdtempSync(path.join(tmpdir(), 'tervalon-first-open-'));
  try {
    const seeding = await startHost({ home: seeded });
    try {
      await seeding.waitForPage();
      await until('the app to show', () => seeding.execute("return document.querySelector('.app') !== null;"));
      for (const { book, nodes, file } of books) {
        await seeding.runWithScript(storeScript, 'tervalonReaderStore', writeReaderBook, { book, nodes, data: documentData(documents.path(file)) });
      }
    } finally {
      await seeding.stop();
    }
    const results = { pdf: [], epub: [] };
    for (let round = 0; round < rounds; round += 1) {
      for (const { book, kind } of books) {
        const { host, stop } = await hostOnCopy(seeded, 'tervalon-first-open-');
        try {
          await sleep(pause);
          const watch = (arg) => host.awaitInPage(`the first page of ${arg.title} to show`, openAndWatch, arg);
          const first = await watch({ title: book.title, kind });
          await host.awaitInPage('the library after closing the book', closeReader);
          const again = await watch({ title: book.title, kind });
          results[kind].push({ first, again, fonts: await host.execute(`return (${fetchedFonts})();`) });
          console.log(`host ${kind} round ${round + 1}: first ${first.ms.toFixed(0)} ms, again ${again.ms.toFixed(0)} ms`);
        } finally {
          await stop();
        }
      }
    }
    return results;
  } finally {
    rmSync(seeded, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}

async function chromiumRounds(storeScript) {
  const site = await serveFolder(dist);
  const seeded = mkdtempSync(path.join(tmpdir(), 'tervalon-first-open-chromium-'));
  try {
    // The library as a reader has it after an earlier visit: the books stored,
    // the service worker installed with what it keeps for offline use.
    const context = await launchProfile(seeded);
    const page = context.pages()[0] ?? (await context.newPage());
    await page.goto(`${site.origin}/index.html`);
    await page.addScriptTag({ content: storeScript });
    for (const { book, nodes, file } of books) await page.evaluate(writeReaderBook, { book, nodes, data: documentData(documents.path(file)) });
    await serviceWorkerReady(page);
    await context.close();

    const results = { pdf: [], epub: [] };
    for (let round = 0; round < rounds; round += 1) {
      for (const { book, kind } of books) {
        const { tab, stop } = await chromiumOnCopy(seeded, 'tervalon-first-open-chromium-', site.origin);
        try {
          await sleep(pause);
          const first = await tab.evaluate(openAndWatch, { title: book.title, kind });
          await tab.evaluate(closeReader);
          const again = await tab.evaluate(openAndWatch, { title: book.title, kind });
          results[kind].push({ first, again, fonts: await tab.evaluate(fetchedFonts) });
        } finally {
          await stop();
        }
      }
    }
    return results;
  } finally {
    await site.close();
    rmSync(seeded, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}

const storeScript = preparedBundle('readerStore');
const host = await hostRounds(storeScript);
const browser = hostOnly ? undefined : await chromiumRounds(storeScript);
console.log(`first open after start against a later open, median of ${rounds} starts each, the click ${pause} ms after the books showed`);
console.log(summary('host PDF', host.pdf));
console.log(summary('host EPUB', host.epub));
if (browser) {
  console.log(summary('Chromium PDF', browser.pdf));
  console.log(summary('Chromium EPUB', browser.epub));
}

