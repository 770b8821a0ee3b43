// Book reads against the store in the real host.
//
// list beside a heavy book: the store's `list` of 1,000 nodes, timed in the
//   page from the call to its answer, on an idle host and then while the
//   reader turns to the page of a PDF whose content stream is 300 MB (a
//   3-page book made here, lying in books/ as an import leaves it). Goal: the
//   busy median at most 2 times the idle one.
// memory of many large reads: 40 reads of 64 MiB at once of a 192 MiB book
//   file, each answer let go in the page as it comes. Goal: the host's most
//   resident memory (its VmHWM) under 1 GiB.
//
//   node bookReads.mjs WORK_FOLDER [REPEATS]
import { closeSync, ftruncateSync, mkdirSync, openSync, readFileSync, writeSync } from 'node:fs';
import path from 'node:path';
import { randomUUID } from 'node:crypto';
import { readerBundleModules } from '../../e2e/browser/reader-sample.mjs';
import { bundleUiModules } from '../../e2e/browser/store-bundle.mjs';
import { startHost } from '../../e2e/host/harness.mjs';
import { addLibraryFile, openReader } from '../reader/libraryBook.mjs';

const [work, repeatsArg] = process.argv.slice(2);
if (!work) throw new Error('usage: bookReads.mjs WORK_FOLDER [REPEATS]');
const repeats = Number(repeatsArg ?? 15);
const MiB = 1024 * 1024;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const book = { id: '00000000-0000-4000-8000-0000000052b1', title: 'Heavy content stream' };

/**
 * Three pages of text; the second also carries `padding` bytes of comment
 * lines in its content stream, which the engine must read and skip to draw it.
 */
function heavyPdf(file, padding) {
  const fd = openSync(file, 'w');
  let at = 0;
  const write = (text) => {
    at += writeSync(fd, text);
  };
  const offsets = [];
  const object = (body) => {
    offsets.push(at);
    write(`${offsets.length} 0 obj\n${body}\nendobj\n`);
  };
  const text = (n) => `BT /F1 24 Tf 72 700 Td (Page ${n} of the heavy book) Tj ET\n`;
  write('%PDF-1.4\n');
  object('<< /Type /Catalog /Pages 2 0 R >>');
  object('<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>');
  for (const content of [7, 8, 9]) {
    object(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 6 0 R >> >> /Contents ${content} 0 R >>`);
  }
  object('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>');
  for (const n of [1, 2, 3]) {
    const head = text(n);
    if (n !== 2) {
      object(`<< /Length ${head.length} >>\nstream\n${head}\nendstream`);
      continue;
    }
    offsets.push(at);
    write(`${offsets.length} 0 obj\n<< /Length ${head.length + padding} >>\nstream\n${head}`);
    const line = `%${'x'.repeat(1022)}\n`;
    const block = line.repeat(1024);
    for (let left = padding; left > 0; left -= block.length) write(left >= block.length ? block : line.repeat(Math.ceil(left / line.length)).slice(0, left));
    write('\nendstream\nendobj\n');
  }
  const xref = at;
  write(`xref\n0 ${offsets.length + 1}\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('')}`);
  write(`trailer\n<< /Size ${offsets.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`);
  closeSync(fd);
}

/** Runs in the page: `repeats` list calls, each timed to its answer, one after another. */
async function timeLists({ bookId, repeats, until }) {
  const times = [];
  const more = () => (until ? !window[until] : times.length < repeats);
  while (more()) {
    const started = performance.now();
    await window.__TERVALON_IPC__.invoke('local_storage', { action: 'list', args: { table: 'nodes', bookId } });
    times.push(performance.now() - started);
  }
  return times;
}

function hostMemory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] ?? 0);
  return { rss: kib('VmRSS') / 1024, peak: kib('VmHWM') / 1024 };
}

mkdirSync(work, { recursive: true });
const heavy = path.join(work, 'Heavy.pdf');
heavyPdf(heavy, 300 * 1000 * 1000);
const storeScript = await bundleUiModules('tervalonReaderStore', [...readerBundleModules, 'store/bookFiles.ts']);
const host = await startHost();
const inPage = (fn, arg) => host.runWithScript(storeScript, 'tervalonReaderStore', fn, arg);
try {
  await host.request('POST', `${host.sessionRoute}/timeouts`, { script: 600_000 });
  await addLibraryFile(host, inPage, { bookId: book.id, title: book.title, file: heavy });
  const nodes = Array.from({ length: 1000 }, (_, c) => ({
    id: randomUUID(), bookId: book.id, parentId: null, order: c, title: `Excerpt ${c}`,
    quote: 'A passage of the book, as a reader would select it on a page. '.repeat(3),
    locator: { kind: 'pdf', page: 1, rects: [{ x: 0.1, y: 0.2, width: 0.5, height: 0.02 }] },
    color: 'yellow', createdAt: 1_700_000_000_000 + c, updatedAt: 1_700_000_000_000 + c,
  }));
  const stored = await host.invoke('local_storage', { action: 'commit', args: { nodes, removedIds: [], records: [] } });
  if (!stored.ok) throw new Error(stored.error);

  const run = (args) => host.executeAsync(`(${timeLists})(arguments[0]).then(arguments[1]);`, [args]);
  const idle = median(await run({ bookId: book.id, repeats }));

  await host.executeAsync(`(${openReader})(arguments[0]).then(arguments[1]);`, [book.title]);
  const turned = Date.now();
  // The lists go on while the reader turns to the heavy page and draws it.
  await host.execute(
    `window.benchHeavyDrawn = false;
     window.benchBusyLists = (${timeLists})({ bookId: arguments[0], until: 'benchHeavyDrawn' });
     [...document.querySelectorAll('button')].find((button) => button.title === 'Next page' || button.getAttribute('aria-label') === 'Next page').click();
     const check = () => {
       const shown = document.querySelector('.reader-page-input')?.value === '2' &&
         document.querySelector('.reader-shell > .pdf-scroll > .pdf-page .textLayer span')?.textContent.includes('Page 2');
       if (shown) window.benchHeavyDrawn = true; else requestAnimationFrame(check);
     };
     requestAnimationFrame(check);`,
    [book.id],
  );
  const busyTimes = await host.executeAsync('window.benchBusyLists.then(arguments[0]);');
  const drawnMs = Date.now() - turned;
  const busy = median(busyTimes);
  console.log(
    `list of 1,000 nodes: idle median ${idle.toFixed(1)} ms (${repeats} calls); while the 300 MB page is read and drawn ` +
      `(${(drawnMs / 1000).toFixed(1)} s) median ${busy.toFixed(1)} ms, most ${Math.max(...busyTimes).toFixed(0)} ms ` +
      `(${busyTimes.length} calls): ${(busy / idle).toFixed(2)}x (goal at most 2x)`,
  );

  const large = path.join(host.appData, 'books', `${randomUUID()}.bin`);
  const fd = openSync(large, 'w');
  ftruncateSync(fd, 192 * MiB);
  closeSync(fd);
  const relative = `books/${path.basename(large)}`;
  const before = hostMemory(host.processId());
  const started = Date.now();
  let most = before.rss;
  const sampler = setInterval(() => (most = Math.max(most, hostMemory(host.processId()).rss)), 50);
  const answered = await host.executeAsync(
    `const [path, done] = arguments;
     const reads = Array.from({ length: 40 }, (_, i) =>
       window.__TERVALON_IPC__.invoke('read_book_range', { path, offset: (i % 3) * 64 * 1024 * 1024, length: 64 * 1024 * 1024 })
         .then((bytes) => bytes.byteLength));
     Promise.all(reads).then((lengths) => done(lengths.reduce((sum, length) => sum + length, 0)), (error) => done(String(error)));`,
    [relative],
  );
  clearInterval(sampler);
  const after = hostMemory(host.processId());
  console.log(
    `40 reads of 64 MiB at once: ${(answered / MiB).toFixed(0)} MiB answered in ${((Date.now() - started) / 1000).toFixed(1)} s; ` +
      `host resident ${before.rss.toFixed(0)} MiB before, most ${most.toFixed(0)} MiB sampled, high-water mark ${after.peak.toFixed(0)} MiB ` +
      `(goal under 1024 MiB)`,
  );
} finally {
  await host.stop();
}
