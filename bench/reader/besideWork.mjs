// An open PDF's pages flipped past while the page's other workers work beside
// it, in the real host: the backstop of the open document must end its
// worker only for the document's own work, never for theirs.
//
// read: a scanned book open, its pages flipped past (each left while it is
//   still being drawn), then left at rest, while the page reads a file of
//   286 MiB of the library again and again through the bridge's worker, for
//   `windowSeconds`.
// worker: the same, beside a plain worker of the page that spends 100 ms of
//   every second, for `windowSeconds`.
// import: the same, while a scanned book of about 200 MB is imported through
//   the open dialog (the host's copy, the open check's and the cover's
//   workers), until the imported book takes the reader's place.
// A page whose drawing does not end is still stopped: e2e/host/page-backstop.test.mjs.
//
// The count is how many times a document was opened in a worker beyond the
// opens the phase itself asks for (the reader's open; the import's check and
// the imported book's reader): each is the reader opening its document again
// after the backstop ended its worker. It is read in the page from the
// engine's own requests to open a document, at the workers' door.
//
//   bash bench/builtHostXvfb.sh bench/reader/besideWork.mjs [ROUNDS]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { readerBundleModules } from '../../e2e/browser/reader-sample.mjs';
import { bundleUiModules } from '../../e2e/browser/store-bundle.mjs';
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
  long: { id: '00000000-0000-4000-8000-00000000b5d3', title: 'Long read' },
};

// Runs in the page: counts the engine's requests to open a document at the workers' door.
const countOpens = () => {
  if (window.benchOpens !== undefined) return;
  window.benchOpens = 0;
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (message, ...rest) {
    // A book file read in ranges; the warm-up's tiny document comes whole.
    if (message && message.action === 'GetDocRequest' && !message.data?.data) window.benchOpens += 1;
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
      long: path.join(work, 'long.bin'),
    };
    const sizes = {
      scanned: writeScannedPdf(files.scanned, 16, { distinctPictures: 16 }),
      imported: writeScannedPdf(files.imported, 120, { distinctPictures: 7 }),
    };
    writeFileSync(files.long, Buffer.alloc(longRead, 7));
    const storeScript = await bundleUiModules('tervalonReaderStore', [...readerBundleModules, 'store/bookFiles.ts']);
    const inPage = (fn, arg) => host.runWithScript(storeScript, 'tervalonReaderStore', fn, arg);
    for (const name of ['long', 'scanned']) await addLibraryFile(host, inPage, { bookId: books[name].id, title: books[name].title, file: files[name] });
    await host.request('POST', `${host.sessionRoute}/timeouts`, { script: 600_000 });
    await host.execute(`(${countOpens})();`);
    // The store's script, for the reads (the last book's reload took it away).
    await inPage(async () => undefined);
    const opens = () => host.execute('return window.benchOpens;');
    // The import's last notice shows for a moment: a watcher in the page keeps it.
    const added = () => host.execute('return window.benchAdded === true;');
    await host.execute(`new MutationObserver(() => {
        if (document.body.textContent.includes('Added to your bookshelf')) window.benchAdded = true;
      }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
    const shown = () => host.execute(`return (${look})();`);
    const click = (selector) => host.execute('const target = document.querySelector(arguments[0]); target?.click(); return !!target;', [selector]);
    const openBook = (title) =>
      host.execute(
        `const card = [...document.querySelectorAll('.book-card')].find((element) => element.textContent.includes(arguments[0]));
         card?.querySelector('.book-open')?.click(); return !!card;`,
        [title],
      );
    const home = () => until('the Return home button', () => click('button[aria-label="Return home"]'));
    const scannedDrawn = async () => (await shown()).drawnText.some((text) => text.includes('Scanned page'));
    // Pages turned in the page every 150 ms (each its own picture, not yet decoded), each left while it is drawn, then the reader left at rest on the last.
    const flipPast = () =>
      host.executeAsync(`const done = arguments[0];
        const press = (label) => document.querySelector('.reader-toolbar button[aria-label="' + label + '"]')?.click();
        let turn = 0;
        const step = () => {
          press(turn < 8 ? 'Next page' : 'Previous page');
          turn += 1;
          if (turn < 12) setTimeout(step, 150);
          else done();
        };
        step();`);

    const results = { mib: Object.fromEntries(Object.entries(sizes).map(([name, size]) => [name, Math.round(size / 2 ** 20)])) };

    // read
    await until('the scanned book opened', () => openBook(books.scanned.title));
    await until('a scanned page drawn', scannedDrawn);
    const readFrom = await opens();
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
    results.read = { reopened: (await opens()) - readFrom, reads: reads.done, failed: reads.failed, drawn: await scannedDrawn() };
    await home();
    await until('the library', async () => (await shown()).library);

    // worker: the same, beside a worker of the page spending 100 ms of every second
    await until('the scanned book opened', () => openBook(books.scanned.title));
    await until('a scanned page drawn', scannedDrawn);
    const busyFrom = await opens();
    await host.execute(`window.benchBusy = new Worker(URL.createObjectURL(new Blob([
        'setInterval(() => { const end = performance.now() + 100; while (performance.now() < end); }, 1000);',
      ], { type: 'text/javascript' })));`);
    await flipPast();
    await sleep(windowSeconds * 1000);
    await host.execute('window.benchBusy.terminate();');
    results.worker = { reopened: (await opens()) - busyFrom, drawn: await scannedDrawn() };
    await home();
    await until('the library', async () => (await shown()).library);

    // import: begun from the library, the scanned book opened at once beside it
    const importFrom = await opens();
    chooser.answer([`pick ${files.imported}`]);
    const started = Date.now();
    await until('the Add book button', () => click('button[aria-label="Add book"]'));
    await until('the scanned book opened', () => openBook(books.scanned.title));
    await until('a scanned page drawn', scannedDrawn);
    const openedAfter = Date.now() - started;
    await flipPast();
    await until('the imported book added', added);
    const importedAfter = Date.now() - started;
    await until('a page of the imported book drawn', scannedDrawn);
    await sleep(2000);
    // Asked for by the phase: the scanned book's open, the import's check (which keeps the document for the cover), the imported book's reader.
    results.import = { reopened: (await opens()) - importFrom - 3, openedAfter, importedAfter };
    await home();
    await until('the library', async () => (await shown()).library);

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
console.log(`reader's worker ended beside the reads: ${sum((result) => result.read.reopened)} in ${rounds} rounds (goal 0)`);
console.log(`reader's worker ended beside a worker spending 100 ms a second: ${sum((result) => result.worker.reopened)} in ${rounds} rounds (goal 0)`);
console.log(`reader's worker ended beside the import: ${sum((result) => result.import.reopened)} in ${rounds} rounds (goal 0)`);
