// What the reader benchmarks share: the 1,000-page PDF they read, cut by
// qpdf from Debian's source2e.pdf (the LaTeX2e sources, 1221 pages), and a
// host whose library holds it as a book.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { documentData, readerBook, writeReaderBook } from '../../e2e/browser/reader-sample.mjs';
import { bundleEntry, publishing, scriptOf } from '../../e2e/browser/store-bundle.mjs';
import { until } from '../../e2e/host/harness.mjs';

export const pageCount = 1000;
/** The reader's range size (ui/documents/pdf/pdfSource.ts), for the bare engine beside it. */
export const rangeChunk = 16 * 1024;
const debianSource = '/usr/share/doc/texlive-doc/latex/base/source2e.pdf';

/** Cuts the PDF into `folder`; gives its path. */
export function cutSource(folder) {
  const source = path.join(folder, `source2e-${pageCount}.pdf`);
  execFileSync('qpdf', ['--empty', '--pages', debianSource, `1-${pageCount}`, '--', source]);
  return source;
}

/**
 * Once the host's page is up, writes the book (the file at `source`, handed
 * over by the driver, as the page fetches nothing from elsewhere) through the
 * store script that `inPage` runs with, and reloads until its card shows.
 */
export async function addLibraryBook(host, inPage, { bookId, title, source }) {
  await host.waitForPage();
  await until('the app to show', () => host.execute("return document.querySelector('.app') !== null;"));
  const { book, nodes } = readerBook(bookId, title);
  await inPage(writeReaderBook, { book, nodes, data: documentData(source) });
  await host.request('POST', `${host.sessionRoute}/refresh`, {});
  await until('the book card to show after the reload', () => host.execute("return document.querySelector('.book-card') !== null;"));
}

/**
 * Puts `file` into the host's books folder as the book file of a new library
 * book, as an import leaves it, and reloads until its card shows. Nothing of
 * it crosses the bridge.
 */
export async function addLibraryFile(host, inPage, { bookId, title, file, extra = {} }) {
  await host.waitForPage();
  await until('the app to show', () => host.execute("return document.querySelector('.app') !== null;"));
  const bytes = readFileSync(file);
  const filePath = `books/${bookId}.bin`;
  mkdirSync(path.join(host.appData, 'books'), { recursive: true });
  copyFileSync(file, path.join(host.appData, filePath));
  const { book, nodes } = readerBook(bookId, title, [], extra);
  const stored = { ...book, filePath, size: bytes.length, sha256: createHash('sha256').update(bytes).digest('hex') };
  await inPage(
    ({ book: record, nodes: cards }) => window.tervalonReaderStore.commitNewBook({ ...record, bytes: new ArrayBuffer(0) }, cards),
    { book: stored, nodes },
  );
  await host.request('POST', `${host.sessionRoute}/refresh`, {});
  await until('the book card to show after the reload', () => host.execute("return document.querySelector('.book-card') !== null;"));
}

/**
 * Runs in the page: bare pdf.js, the same engine build, opening a library
 * file by ranges through the host's own command (the chunk size and loading
 * options the reader gives it), and drawing page 1 at the given size.
 */
/**
 * The PDF engine as a script the driver runs, publishing it as `benchPdfjs`
 * for `barePdfByRanges`: the app's page loads no module from elsewhere.
 */
export async function pdfEngineScript() {
  const require = createRequire(fileURLToPath(new URL('../../ui/package.json', import.meta.url)));
  const engineModule = require.resolve('pdfjs-dist/build/pdf.min.mjs');
  return publishing(
    scriptOf(await bundleEntry({ entrySource: `export * from ${JSON.stringify(engineModule)};`, globalName: 'benchPdfjs' })),
    'benchPdfjs',
  );
}

export async function barePdfByRanges({ workerUrl, filePath, size, width, height, chunk }) {
  const start = performance.now();
  // Published by the driver's own script: the page loads no module from elsewhere.
  const pdfjs = window.benchPdfjs;
  pdfjs.GlobalWorkerOptions.workerSrc = workerUrl;
  class Ranges extends pdfjs.PDFDataRangeTransport {
    requestDataRange(begin, end) {
      window.__TERVALON_IPC__
        .invoke('read_book_range', { path: filePath, offset: begin, length: end - begin })
        .then((bytes) => this.onDataRange(begin, new Uint8Array(bytes)));
    }
  }
  const folder = (name) => new URL(`pdfjs/${name}/`, document.baseURI).href;
  const task = pdfjs.getDocument({
    range: new Ranges(size, null),
    rangeChunkSize: chunk,
    disableAutoFetch: true,
    disableStream: true,
    cMapUrl: folder('cmaps'),
    cMapPacked: true,
    standardFontDataUrl: folder('standard_fonts'),
    wasmUrl: folder('wasm'),
    iccUrl: folder('iccs'),
    useSystemFonts: true,
    isEvalSupported: false,
  });
  const pdf = await task.promise;
  const page = await pdf.getPage(1);
  const natural = page.getViewport({ scale: 1 });
  const viewport = page.getViewport({ scale: width / natural.width });
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  await page.render({ canvas: null, canvasContext: canvas.getContext('2d'), viewport }).promise;
  const took = performance.now() - start;
  await task.destroy();
  return { ms: took };
}

/** Runs in the page: the continuous list onwards until `lastPage` is current or the list ends. */
export async function scrollThrough(lastPage) {
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  if (!document.querySelector('.continuous-pages')) {
    [...document.querySelectorAll('.reader-toolbar button')].find((button) => button.title === 'Horizontal paging').click();
  }
  while (!document.querySelector('.continuous-pages')) await frame();
  const scroll = document.querySelector('.pdf-scroll');
  // A canvas has a size of its own before anything is drawn in it; a page is drawn once its text is laid.
  const drawn = () => document.querySelectorAll('.continuous-page-slot .pdf-page:has(.textLayer span)').length;
  const slots = () => document.querySelectorAll('.continuous-page-slot .pdf-page-reader').length;
  let mostDrawn = 0;
  let mostSlots = 0;
  const start = performance.now();
  const current = () => Number(document.querySelector('.reader-page-input').value);
  for (let step = 0; scroll.scrollTop + scroll.clientHeight < scroll.scrollHeight - 1 && current() < lastPage; step += 1) {
    scroll.scrollTop += scroll.clientHeight;
    await frame();
    await frame();
    if (step % 25 === 0) {
      const shown = current();
      const slot = () => document.querySelector(`.continuous-page-slot[data-pdf-page-number="${shown}"] .textLayer span`);
      while (!slot()) await frame();
    }
    mostDrawn = Math.max(mostDrawn, drawn());
    mostSlots = Math.max(mostSlots, slots());
  }
  return {
    ms: performance.now() - start,
    page: document.querySelector('.reader-page-input').value,
    mostDrawn,
    mostSlots,
    drawnAtEnd: drawn(),
  };
}

/** The host's own web processes: those below the host process `hostPid`. */
function webProcessesOf(hostPid) {
  const parents = new Map();
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      // The name in parentheses may hold blanks; the parent's id comes two fields after it.
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      parents.set(pid, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch {
      // gone meanwhile
    }
  }
  const below = (pid) => {
    for (let at = parents.get(pid); at; at = parents.get(at)) if (at === String(hostPid)) return true;
    return false;
  };
  return [...parents.keys()].filter((pid) => {
    try {
      // The kernel keeps 15 characters of a process's name.
      return below(pid) && readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'WebKitWebProces';
    } catch {
      return false;
    }
  });
}

/** Resident and proportional memory of the host's web processes, in MiB. */
export function webProcessMemory(hostPid) {
  const total = { rss: 0, pss: 0 };
  for (const pid of webProcessesOf(hostPid)) {
    try {
      const rows = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').split('\n');
      const kib = (name) => Number(rows.find((row) => row.startsWith(`${name}:`))?.split(/\s+/)[1] ?? 0);
      total.rss += kib('Rss') / 1024;
      total.pss += kib('Pss') / 1024;
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

/**
 * Resident memory of the host's web processes, in MiB, from the kernel's
 * counters: cheap enough to sample every few milliseconds. `smaps_rollup`
 * walks the process's page tables under the lock its own allocator's
 * `madvise` takes, so sampling it often holds up the page being measured.
 */
export function webProcessResident(hostPid) {
  let kib = 0;
  for (const pid of webProcessesOf(hostPid)) {
    try {
      kib += Number(/^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return kib / 1024;
}

/** CPU seconds that `pids` have used so far (a process gone meanwhile counts nothing). */
export function cpuSecondsOf(pids) {
  const ticksPerSecond = 100;
  let ticks = 0;
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      // utime and stime, the 14th and 15th fields, counting from the name's closing parenthesis.
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // gone meanwhile
    }
  }
  return ticks / ticksPerSecond;
}

/**
 * CPU seconds the host's web processes have used so far: on a busy machine
 * this tells the work done apart from the time spent waiting for a core.
 */
export function webProcessCpuSeconds(hostPid) {
  return cpuSecondsOf(webProcessesOf(hostPid));
}

/**
 * Runs in the page: clicks the card and times until page 1 shows with its
 * text, or, with `orUndrawn`, until it is shown as not drawn (the reader
 * stops a page whose drawing passes its bound of work); `shown` says which.
 */
export function openReader(title, orUndrawn = false) {
  return new Promise((resolve) => {
    const card = [...document.querySelectorAll('.book-card')].find((element) => element.textContent.includes(title));
    const start = performance.now();
    card.querySelector('.book-open').click();
    const check = () => {
      const page = document.querySelector('.reader-shell > .pdf-scroll > .pdf-page');
      const canvas = page?.querySelector('canvas');
      if (canvas && canvas.width > 1 && page.querySelector('.textLayer span')) {
        resolve({ ms: performance.now() - start, width: canvas.width, height: canvas.height, shown: 'drawn' });
      } else if (orUndrawn && page?.classList.contains('is-undrawn')) {
        resolve({ ms: performance.now() - start, shown: 'shown as not drawn' });
      } else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  });
}

/** Runs in the page: back to the library, ready for the next open. */
export async function closeReader() {
  document.querySelector('.map-floating-toolbar button').click();
  while (!document.querySelector('.book-card')) await new Promise((resolve) => setTimeout(resolve, 20));
}
