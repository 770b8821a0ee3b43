// A big scanned book's first page against a small book's, in the real host
// and in the browser build in Chromium, in the same run:
//
// card: from the click on the big book's card until page 1 shows (canvas
//   drawn, text laid out), against the same for the small book: Debian's
//   usrguide.pdf (474 KB), or the one-page book given as the third argument
//   (the same kind of page as the big book's, so that only the book's size
//   differs). Goal: at most 1.2 times with a one-page book of the same page.
// bare pdf.js (host only): the big book opened by bare pdf.js of the same
//   engine build by ranges through the same host command, drawing page 1 at
//   the reader's size.
//
// In the host both books lie in books/ as an import leaves them; in Chromium
// both are in the browser build's store. Each timing runs `rounds` times
// (second argument, default 5), alternating, after one open of each to warm
// the engine and the fonts; the figures are the median and the least. The
// machine's load average is told with each engine's figures.
//
//   [ENGINES=host|chromium] node bigBook.mjs BIG.pdf [ROUNDS] [ONE-PAGE.pdf]
import { mkdtempSync, readdirSync, statSync, symlinkSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { readerBook, readerBundleModules } from '../../e2e/browser/reader-sample.mjs';
import { bundleUiModules } from '../../e2e/browser/store-bundle.mjs';
import { serveFolder } from '../../e2e/browser/static-server.mjs';
import { startHost } from '../../e2e/host/harness.mjs';
import { launchProfile, removeFolder } from './freshStarts.mjs';
import { addLibraryFile, barePdfByRanges, pdfEngineScript, closeReader, openReader, rangeChunk } from './libraryBook.mjs';

const [big, roundsArg, onePage] = process.argv.slice(2);
if (!big) throw new Error('usage: bigBook.mjs BIG.pdf [ROUNDS] [ONE-PAGE.pdf]');
const rounds = Number(roundsArg ?? 5);
const small = onePage ?? '/usr/share/doc/texlive-doc/latex/base/usrguide.pdf';
const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const workerAsset = readdirSync(path.join(dist, 'assets')).find((name) => /^pdf\.worker.*\.mjs$/.test(name));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0)} ms`;
const load = () => loadavg().map((value) => value.toFixed(1)).join(' ');
const mib = (file) => `${(statSync(file).size / 1024 / 1024).toFixed(1)} MiB`;
const books = {
  big: { id: '00000000-0000-4000-8000-0000000017b1', title: 'Scanned study', file: big },
  small: { id: '00000000-0000-4000-8000-0000000017b2', title: onePage ? 'One scanned page' : 'LaTeX for authors', file: small },
};
const goal = onePage ? 1.2 : 1.5;

/** Opens each book once, then `rounds` times in turn, with `between` after each round; gives the times. */
async function timeOpens(open, close, between = async () => {}) {
  const first = await open(books.big.title);
  await close();
  await open(books.small.title);
  await close();
  const times = { big: [], small: [], first };
  for (let round = 0; round < rounds; round += 1) {
    times.big.push((await open(books.big.title)).ms);
    await close();
    times.small.push((await open(books.small.title)).ms);
    await close();
    await between();
  }
  return times;
}

function report(engine, times, loadBefore) {
  const line = (name, values) => `${name} median ${ms(median(values))}, least ${ms(Math.min(...values))}`;
  console.log(`${engine}: page 1 drawn at ${times.first.width} x ${times.first.height} pixels; ${rounds} rounds; load ${loadBefore} before, ${load()} after`);
  console.log(`  first open of the big book: ${ms(times.first.ms)}`);
  console.log(line(`  big book from its card:   `, times.big));
  console.log(line(`  small book from its card: `, times.small));
  console.log(`  ratio big / small: ${(median(times.big) / median(times.small)).toFixed(2)} (goal: at most ${goal})`);
}

async function inHost() {
  const loadBefore = load();
  const engineScript = await pdfEngineScript();
  const storeScript = await bundleUiModules('tervalonReaderStore', [...readerBundleModules, 'store/bookFiles.ts']);
  const host = await startHost();
  const inPage = (fn, arg) => host.runWithScript(storeScript, 'tervalonReaderStore', fn, arg);
  try {
    await host.request('POST', `${host.sessionRoute}/timeouts`, { script: 300_000 });
    await addLibraryFile(host, inPage, { bookId: books.small.id, title: books.small.title, file: books.small.file });
    await addLibraryFile(host, inPage, { bookId: books.big.id, title: books.big.title, file: books.big.file });
    const stored = await inPage((id) => window.tervalonReaderStore.getBook(id), books.big.id);
    await host.execute(engineScript);
    let bareArg = null;
    const bare = [];
    const times = await timeOpens(
      async (title) => {
        const shown = await host.awaitInPage(`the first page of ${title} to show`, openReader, title);
        bareArg ??= {
          workerUrl: new URL(`assets/${workerAsset}`, 'tervalon://localhost/').href,
          filePath: stored.filePath,
          size: stored.size,
          width: shown.width,
          height: shown.height,
          chunk: rangeChunk,
        };
        return shown;
      },
      () => host.awaitInPage('the library after closing the book', closeReader),
      async () => bare.push((await inPage(barePdfByRanges, bareArg)).ms),
    );
    report('host', times, loadBefore);
    console.log(`  bare pdf.js by ranges, big book: median ${ms(median(bare))}, least ${ms(Math.min(...bare))}; big / bare ${(median(times.big) / median(bare)).toFixed(2)}`);
  } finally {
    await host.stop();
  }
}

/** Runs in the browser build's page: the book at `url` written to the store. */
async function storeBookFrom({ url, book, nodes }) {
  const bytes = await (await fetch(url)).arrayBuffer();
  await window.tervalonReaderStore.commitNewBook({ ...book, size: bytes.byteLength, bytes }, nodes);
}

async function inChromium() {
  const loadBefore = load();
  const site = await serveFolder(dist);
  // The books come from a site of their own (the page's content policy is set aside for the script that stores them).
  const shelf = mkdtempSync(path.join(tmpdir(), 'tervalon-big-book-files-'));
  for (const [name, { file }] of Object.entries(books)) symlinkSync(path.resolve(file), path.join(shelf, `${name}.pdf`));
  const bookSite = await serveFolder(shelf, { 'access-control-allow-origin': '*' });
  const profile = mkdtempSync(path.join(tmpdir(), 'tervalon-big-book-chromium-'));
  const browser = await launchProfile(profile);
  try {
    browser.setDefaultTimeout(300_000);
    const tab = browser.pages()[0] ?? (await browser.newPage());
    await tab.goto(`${site.origin}/index.html`);
    await tab.locator('.app').waitFor();
    await tab.addScriptTag({ content: await bundleUiModules('tervalonReaderStore', readerBundleModules) });
    for (const [name, { id, title }] of Object.entries(books)) {
      const { book, nodes } = readerBook(id, title);
      await tab.evaluate(storeBookFrom, { url: `${bookSite.origin}/${name}.pdf`, book, nodes });
    }
    await tab.reload();
    await tab.locator('.book-card').nth(1).waitFor();
    const times = await timeOpens(
      (title) => tab.evaluate(openReader, title),
      () => tab.evaluate(closeReader),
    );
    report('Chromium', times, loadBefore);
  } catch (error) {
    console.error(error);
    throw error;
  } finally {
    await browser.close().catch(() => undefined);
    await site.close();
    await bookSite.close();
    removeFolder(profile);
    removeFolder(shelf);
  }
}

console.log(`big book ${path.basename(big)}: ${mib(big)}; small book ${path.basename(small)}: ${mib(small)}`);
// ENGINES=host or ENGINES=chromium takes one alone.
const engines = (process.env.ENGINES ?? 'host,chromium').split(',');
if (engines.includes('host')) await inHost();
if (engines.includes('chromium')) await inChromium();
