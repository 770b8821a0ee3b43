// An open PDF's pages flipped past while the page's other workers work beside
// it, in the real host: the backstop of the open document must end its
// worker only for the document's own work, never for theirs.
//
// read: a scanned book open, its pages flipped past (each left while it is
//   still being drawn), then left at rest, while the page reads a file of
//   286 MiB of the library again and again through the bridge's worker, for
//   `windowSeconds`.
// import: the same, while a scanned book of about 200 MB is imported through
//   the open dialog (the host's copy, the open check's and the cover's
//   workers), until the imported book takes the reader's place.
// runaway: a book whose middle page draws itself without end, that page
//   reached and left by a turn: its worker is ended, and the next page drawn.
//
// The count is how many times the reader opened its document: once for the
// open, once more for every time the backstop ended its worker. It is read in
// the page from the engine's own request to open a document, by its length.
//
//   bash bench/builtHostXvfb.sh bench/reader/besideWork.mjs [ROUNDS]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { readerBundleModules } from '../../e2e/browser/reader-sample.mjs';
import { bundleUiModules } from '../../e2e/browser/store-bundle.mjs';
import { hostileLine, nextPageLine, patternBetweenPdf } from '../../e2e/fixtures/hostile-documents.mjs';
import { writeScannedPdf } from '../../e2e/fixtures/scanned-pdf.mjs';
import { makeFileChooser } from '../../e2e/host/file-chooser.mjs';
import { startHost, until as waitUntil } from '../../e2e/host/harness.mjs';
import { addLibraryFile } from './libraryBook.mjs';

const rounds = Number(process.argv[2] ?? 1);
const windowSeconds = 20;
const longRead = 286 * 2 ** 20;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const until = (what, check) => waitUntil(what, check, 180_000);
const books = {
  scanned: { id: '00000000-0000-4000-8000-00000000b5d1', title: 'Scanned pages' },
  pattern: { id: '00000000-0000-4000-8000-00000000b5d2', title: 'Pattern between' },
  long: { id: '00000000-0000-4000-8000-00000000b5d3', title: 'Long read' },
};

// Runs in the page: counts the engine's requests to open a document, by the
// document's length, at the workers' door.
const countOpens = () => {
  if (window.benchOpens) return;
  window.benchOpens = {};
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (message, ...rest) {
    if (message && message.action === 'GetDocRequest') {
      const length = String(message.data?.length ?? 0);
      window.benchOpens[length] = (window.benchOpens[length] ?? 0) + 1;
    }
    return post.call(this, message, ...rest);
  };
};

// Runs in the page: the shown reader's pages, by the lines they carry, and the page numbers drawn.
const look = () => {
  const pages = [...document.querySelectorAll('.reader-shell .pdf-page')];
  return {
    library: document.querySelector('.app-library') !== null && pages.length === 0,
    drawnText: pages.filter((page) => !page.classList.contains('is-undrawn')).map((page) => page.querySelector('.textLayer')?.textContent ?? ''),
    undrawn: pages.some((page) => page.classList.contains('is-undrawn')),
  };
};

async function withHost(run) {
  const work = mkdtempSync(path.join(tmpdir(), 'tervalon-bench-beside-'));
  const chooser = makeFileChooser(path.join(work, 'chooser'));
  const host = await startHost({ env: chooser.env });
  try {
    return await run({ host, chooser, work });
  } finally {
    await host.closeWindow().catch(() => {});
    await host.stop();
    rmSync(work, { recursive: true, force: true });
  }
}

async function round() {
  return withHost(async ({ host, chooser, work }) => {
    const files = {
      scanned: path.join(work, 'scanned.pdf'),
      imported: path.join(work, 'imported.pdf'),
      pattern: path.join(work, 'pattern.pdf'),
      long: path.join(work, 'long.bin'),
    };
    const sizes = {
      scanned: writeScannedPdf(files.scanned, 16),
      imported: writeScannedPdf(files.imported, 120, { distinctPictures: 7 }),
    };
    writeFileSync(files.pattern, patternBetweenPdf());
    writeFileSync(files.long, Buffer.alloc(longRead, 7));
    const storeScript = await bundleUiModules('tervalonReaderStore', [...readerBundleModules, 'store/bookFiles.ts']);
    const inPage = (fn, arg) => host.runWithScript(storeScript, 'tervalonReaderStore', fn, arg);
    for (const name of ['long', 'pattern', 'scanned']) await addLibraryFile(host, inPage, { bookId: books[name].id, title: books[name].title, file: files[name] });
    await host.request('POST', `${host.sessionRoute}/timeouts`, { script: 600_000 });
    await host.execute(`(${countOpens})();`);
    // The store's script, for the reads (the last book's reload took it away).
    await inPage(async () => undefined);
    const opens = async (length) => (await host.execute('return window.benchOpens;'))[String(length)] ?? 0;
    const shown = () => host.execute(`return (${look})();`);
    const click = (selector) => host.execute('const target = document.querySelector(arguments[0]); target?.click(); return !!target;', [selector]);
    const openBook = (title) =>
      host.execute(
        `const card = [...document.querySelectorAll('.book-card')].find((element) => element.textContent.includes(arguments[0]));
         card?.querySelector('.book-open')?.click(); return !!card;`,
        [title],
      );
    const home = () => until('the Return home button', () => click('button[aria-label="Return home"]'));
    const next = () => click('.reader-toolbar button[aria-label="Next page"]');
    const previous = () => click('.reader-toolbar button[aria-label="Previous page"]');
    const scannedDrawn = async () => (await shown()).drawnText.some((text) => text.includes('Scanned page'));
    // Pages turned every 150 ms, each left while it is drawn, then the reader left at rest on the last.
    const flipPast = async () => {
      for (let turn = 0; turn < 12; turn += 1) {
        await (turn < 8 ? next() : previous());
        await sleep(150);
      }
    };

    const results = {};

    // read
    await until('the scanned book opened', () => openBook(books.scanned.title));
    await until('a scanned page drawn', scannedDrawn);
    const longPath = `books/${books.long.id}.bin`;
    await host.execute(
      `window.benchReads = { done: 0, failed: '' };
       window.benchReading = true;
       (async () => {
         while (window.benchReading) {
           try {
             const bytes = await window.tervalonReaderStore.readBookRange(arguments[0], 0, arguments[1]);
             if (bytes.byteLength === arguments[1]) window.benchReads.done += 1;
           } catch (error) { window.benchReads.failed = String(error); break; }
         }
       })();`,
      [longPath, longRead],
    );
    await flipPast();
    await sleep(windowSeconds * 1000);
    await host.execute('window.benchReading = false;');
    const reads = await host.execute('return window.benchReads;');
    results.read = { opens: await opens(sizes.scanned), reads: reads.done, failed: reads.failed, drawn: await scannedDrawn() };
    await home();
    await until('the library', async () => (await shown()).library);

    // import: begun from the library, the scanned book opened at once beside it
    const before = await opens(sizes.scanned);
    chooser.answer([`pick ${files.imported}`]);
    const started = Date.now();
    await until('the Add book button', () => click('button[aria-label="Add book"]'));
    await until('the scanned book opened', () => openBook(books.scanned.title));
    await until('a scanned page drawn', scannedDrawn);
    const openedAfter = Date.now() - started;
    await flipPast();
    // The imported book is opened by the check (which keeps it for the cover), then by the reader.
    await until('the imported book shown', async () => ((await opens(sizes.imported)) >= 2 ? true : null));
    results.import = { opens: (await opens(sizes.scanned)) - before, importedOpens: await opens(sizes.imported), openedAfter, ms: Date.now() - started };
    await home();
    await until('the library', async () => (await shown()).library);

    // runaway
    await until('the pattern book opened', () => openBook(books.pattern.title));
    const patternSize = patternBetweenPdf().length;
    await until('page 1 drawn', async () => (await shown()).drawnText.length > 0);
    await next();
    await sleep(3000);
    await next();
    const nextDrawn = await until('the page after the pattern drawn', async () => (await shown()).drawnText.some((text) => text.includes(nextPageLine)));
    await until('the pattern page\'s worker ended', async () => ((await opens(patternSize)) >= 2 ? true : null));
    results.runaway = { opens: await opens(patternSize), nextDrawn, patternDrawn: (await shown()).drawnText.some((text) => text.includes(hostileLine)) };
    return results;
  });
}

const all = [];
for (let index = 0; index < rounds; index += 1) {
  const result = await round();
  all.push(result);
  console.log(`round ${index + 1}: ${JSON.stringify(result)}`);
}
const sum = (pick) => all.reduce((total, result) => total + pick(result), 0);
console.log(`reader's worker ended beside the reads: ${sum((result) => result.read.opens - 1)} in ${rounds} rounds (goal 0)`);
console.log(`reader's worker ended beside the import: ${sum((result) => result.import.opens - 1)} in ${rounds} rounds (goal 0)`);
console.log(`runaway page's worker ended: ${sum((result) => (result.runaway.opens >= 2 ? 1 : 0))} of ${rounds} rounds (goal all), next page drawn in ${sum((result) => (result.runaway.nextDrawn ? 1 : 0))}`);
