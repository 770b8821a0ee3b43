// A scanned book of about 200 MB (120 full-page pictures, made by run.sh with
// e2e/fixtures/scanned-pdf.mjs) in the real host, against two baselines in the
// same host and run:
//
// card: from the click on the book's card until page 1 shows (canvas drawn,
//   text laid out), against the same for a small PDF (Debian's usrguide.pdf,
//   474 KB). Goal: at most 1.5 times.
// first page: the same open of the scanned book against bare pdf.js of the
//   same engine build opening its file by ranges through the same host command
//   and drawing page 1 at the reader's size. Goal: at most 1.2 times.
//
// Both books lie in books/ as an import leaves them. Each timing runs `rounds`
// times (second argument, default 5), alternating, after one open of each to
// warm the engine and the fonts; the figures are the median and the least.
//
//   node bigBook.mjs SCANNED.pdf [ROUNDS]
import { readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { readerBundleModules } from '../../e2e/browser/reader-sample.mjs';
import { bundleUiModules } from '../../e2e/browser/store-bundle.mjs';
import { startHost } from '../../e2e/host/harness.mjs';
import { addLibraryFile, barePdfByRanges, pdfEngineScript, closeReader, openReader, rangeChunk } from './libraryBook.mjs';

const [scanned, roundsArg] = process.argv.slice(2);
if (!scanned) throw new Error('usage: bigBook.mjs SCANNED.pdf [ROUNDS]');
const rounds = Number(roundsArg ?? 5);
const small = '/usr/share/doc/texlive-doc/latex/base/usrguide.pdf';
const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const workerAsset = readdirSync(path.join(dist, 'assets')).find((name) => /^pdf\.worker.*\.mjs$/.test(name));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0)} ms`;
const books = {
  scanned: { id: '00000000-0000-4000-8000-0000000017b1', title: 'Scanned study' },
  small: { id: '00000000-0000-4000-8000-0000000017b2', title: 'LaTeX for authors' },
};

const engineScript = await pdfEngineScript();
const storeScript = await bundleUiModules('tervalonReaderStore', [...readerBundleModules, 'store/bookFiles.ts']);
const host = await startHost();
const inPage = (fn, arg) => host.runWithScript(storeScript, 'tervalonReaderStore', fn, arg);
const open = (title) => host.awaitInPage(`the first page of ${title} to show`, openReader, title);
const close = () => host.awaitInPage('the library after closing the book', closeReader);

try {
  await host.request('POST', `${host.sessionRoute}/timeouts`, { script: 300_000 });
  await addLibraryFile(host, inPage, { bookId: books.small.id, title: books.small.title, file: small });
  await addLibraryFile(host, inPage, { bookId: books.scanned.id, title: books.scanned.title, file: scanned });
  const stored = await inPage((id) => window.tervalonReaderStore.getBook(id), books.scanned.id);
  await host.execute(engineScript);

  // One open of each first: the engine's worker, the fonts and the caches of the page.
  const first = await open(books.scanned.title);
  await close();
  await open(books.small.title);
  await close();

  const bareArg = {
    workerUrl: new URL(`assets/${workerAsset}`, 'tervalon://localhost/').href,
    filePath: stored.filePath,
    size: stored.size,
    width: first.width,
    height: first.height,
    chunk: rangeChunk,
  };
  const times = { scanned: [], small: [], bare: [] };
  for (let round = 0; round < rounds; round += 1) {
    times.scanned.push((await open(books.scanned.title)).ms);
    await close();
    times.small.push((await open(books.small.title)).ms);
    await close();
    // A host without range reads (an older build, for figures before) has no bare baseline.
    if (times.bare !== null) times.bare.push((await inPage(barePdfByRanges, bareArg).catch(() => ({ ms: null }))).ms);
    if (times.bare?.includes(null)) times.bare = null;
  }

  const line = (name, values) => `${name} median ${ms(median(values))}, least ${ms(Math.min(...values))}`;
  console.log(`scanned book: ${(stored.size / 1024 / 1024).toFixed(1)} MiB; page 1 drawn at ${first.width} x ${first.height} pixels; ${rounds} rounds`);
  console.log(`first open of the scanned book: ${ms(first.ms)}`);
  console.log(line('scanned book from its card:', times.scanned));
  console.log(line('small PDF from its card:   ', times.small));
  console.log(times.bare ? line('bare pdf.js by ranges:     ', times.bare) : 'bare pdf.js by ranges: this host reads no ranges');
  console.log(`ratio scanned / small: ${(median(times.scanned) / median(times.small)).toFixed(2)} (goal: at most 1.5)`);
  if (times.bare) console.log(`ratio scanned / bare:  ${(median(times.scanned) / median(times.bare)).toFixed(2)} (goal: at most 1.2)`);
} finally {
  await host.stop();
}
