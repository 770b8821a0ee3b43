// Book reads against the page's other calls in the real host. Every figure
// is a median of the calls made during the work, against the same calls on
// the idle host in the same run (once the host and its web process have
// fallen under 5% of a core; REPEATS calls and at least 3 s of them): the
// store's `list` of 1,000 nodes and `plugin:app|version`, one after the
// other, each timed in the page from the call to its answer. Goal for each:
// at most 2 times idle.
//
// opens: a PDF whose first page's content stream is 300 MB (3 pages, made
//   here, lying in books/ as an import leaves it) opened from its card until
//   page 1 is drawn or shown as not drawn (past the reader's bound of work
//   for one page), three times.
// reads: 8, then 40, reads of 64 MiB at once of a 192 MiB book file through
//   the page's one road for book bytes (ui/host/bookBytes), each answer
//   let go as it comes. Also the host's most resident memory (VmHWM). Goal:
//   under 1 GiB.
// ranges: one call of 1,000,000 ranges straight to the host (refused), and
//   the same ranges through the page's road (answered in pieces).
// still: the same calls for 30 s with no other work, the floor the machine
//   itself sets (beside busy loops, how long a call waits for a core).
//
//   node bookReads.mjs WORK_FOLDER [REPEATS] [PARTS]
// PARTS: a comma-separated choice of still, opens, reads, ranges (default all
// but still).
import { appendFileSync, closeSync, ftruncateSync, mkdirSync, openSync, readFileSync, writeSync } from 'node:fs';
import path from 'node:path';
import { randomUUID } from 'node:crypto';
import { readerBundleModules } from '../../e2e/browser/reader-sample.mjs';
import { bundleUiModules } from '../../e2e/browser/store-bundle.mjs';
import { startHost } from '../../e2e/host/harness.mjs';
import { addLibraryFile, closeReader, cpuSecondsOf, openReader, webProcessCpuSeconds, webProcessResident } from '../reader/libraryBook.mjs';

const [work, repeatsArg] = process.argv.slice(2);
if (!work) throw new Error('usage: bookReads.mjs WORK_FOLDER [REPEATS]');
const repeats = Number(repeatsArg ?? 15);
const parts = new Set((process.argv[4] ?? 'opens,reads,ranges').split(','));
const MiB = 1024 * 1024;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mean = (values) => values.reduce((sum, value) => sum + value, 0) / values.length;
// BENCH_TRACE=FILE: each step's calls (when each began, how long it took) and
// the page's main-thread stalls are appended to FILE as lines of JSON, to set
// beside a trace of the host's.
const traceFile = process.env.BENCH_TRACE;
// BENCH_PAUSE=MS: a pause after each pair of calls during the work, as a
// reader's own calls come, rather than one call straight after another (the
// page's thread then has work every moment, and beside busy loops the system
// gives it no more than a busy loop's share of a core).
const pause = Number(process.env.BENCH_PAUSE ?? 0);
const book = { id: '00000000-0000-4000-8000-0000000052b1', title: 'Heavy content stream' };

/**
 * Three pages of text; the first also carries `padding` bytes of comment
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
    if (n !== 1) {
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

/**
 * Runs in the page: `list` and `version` calls one after the other, each timed
 * to its answer, `repeats` of each and for at least `atLeastMs`, or until
 * `until` is set. With `trace`, also
 * when each call began (milliseconds since the epoch, to set beside the
 * host's own times) and the page's main thread's stalls: the gaps of over
 * 20 ms between turns of a 5 ms timer.
 */
async function timeCalls({ bookId, repeats, atLeastMs = 0, until, trace, pause = 0 }) {
  const times = { list: [], version: [], began: { list: [], version: [] }, stalls: [] };
  const begun = performance.now();
  const more = () =>
    until ? !window[until] : times.list.length < repeats || performance.now() - begun < atLeastMs;
  const epoch = () => performance.timeOrigin + performance.now();
  let last = performance.now();
  const watch = trace
    ? setInterval(() => {
        const now = performance.now();
        if (now - last > 20) times.stalls.push([epoch() - (now - last), now - last]);
        last = now;
      }, 5)
    : 0;
  const timed = async (name, call) => {
    const started = performance.now();
    if (trace) times.began[name].push(epoch());
    await call();
    times[name].push(performance.now() - started);
  };
  while (more()) {
    await timed('list', () => window.__TERVALON_IPC__.invoke('local_storage', { action: 'list', args: { table: 'nodes', bookId } }));
    await timed('version', () => window.__TERVALON_IPC__.invoke('plugin:app|version', {}));
    if (pause > 0) await new Promise((resolve) => setTimeout(resolve, pause));
  }
  clearInterval(watch);
  return times;
}

/**
 * Waits until the host and its web process together use under 5% of a core
 * over a second (at most two minutes): the page may still be at work from
 * the step before (a closed book's reads), which the idle calls must not
 * measure. Gives the seconds waited.
 */
async function quiet(hostPid) {
  const started = Date.now();
  const used = () => cpuSecondsOf([hostPid]) + webProcessCpuSeconds(hostPid);
  for (;;) {
    const before = used();
    await new Promise((resolve) => setTimeout(resolve, 1000));
    if (used() - before < 0.05 || Date.now() - started > 120_000) return (Date.now() - started) / 1000 - 1;
  }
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

  const calls = (args) => host.executeAsync(`(${timeCalls})(arguments[0]).then(arguments[1]);`, [args]);
  /**
   * Times the calls on the idle host, then while `work` (a page script that
   * calls its last argument when it ends) runs.
   */
  const during = async (what, work, args = []) => {
    if (!(await host.execute('return !!window.tervalonReaderStore;'))) await host.execute(storeScript);
    const waited = await quiet(host.processId());
    // A few calls alone gave medians up to twice those of thousands (the
    // first calls after a quiet spell are slower), which flattered every ratio.
    const idle = await calls({ bookId: book.id, repeats, atLeastMs: 3000 });
    const idleList = median(idle.list);
    const idleVersion = median(idle.version);
    const started = Date.now();
    // The web process's resident memory through the step: the reader stops a page whose drawing grows it by 1 GiB.
    const webBefore = webProcessResident(host.processId());
    let webMost = webBefore;
    const sampling = setInterval(() => (webMost = Math.max(webMost, webProcessResident(host.processId()))), 100);
    let outcome;
    let busy;
    // Stopped whatever happens, so that a failed step reports its own error
    // rather than the sampler's once the host has gone.
    try {
      await host.execute(
        `window.benchDone = false;
         window.benchBusy = (${timeCalls})({ bookId: arguments[0], until: 'benchDone', trace: arguments[1], pause: arguments[2] });`,
        [book.id, Boolean(traceFile), pause],
      );
      outcome = await host.executeAsync(work, args);
      await host.execute('window.benchDone = true;');
      busy = await host.executeAsync('window.benchBusy.then(arguments[0]);');
    } finally {
      clearInterval(sampling);
    }
    const list = median(busy.list);
    const version = median(busy.version);
    if (traceFile) appendFileSync(traceFile, `${JSON.stringify({ what, ...busy })}\n`);
    console.log(
      `${what} (${((Date.now() - started) / 1000).toFixed(1)} s${outcome ? `, ${outcome}` : ''}): ` +
        `list median ${list.toFixed(1)} ms, most ${Math.max(...busy.list).toFixed(0)} ms, ${(list / idleList).toFixed(2)}x; ` +
        `version median ${version.toFixed(1)} ms, most ${Math.max(...busy.version).toFixed(0)} ms, ${(version / idleVersion).toFixed(2)}x ` +
        `(${busy.list.length} calls each; goal at most 2x); idle just before: list median ${idleList.toFixed(1)} ms, ` +
        `version median ${idleVersion.toFixed(1)} ms (${idle.list.length} calls each, after ${waited.toFixed(0)} s waiting for the host and page to fall quiet); ` +
        `web process resident at most ${webMost.toFixed(0)} MiB, ${(webMost - webBefore).toFixed(0)} MiB over its start; ` +
        `means, busy / idle: list ${mean(busy.list).toFixed(2)} / ${mean(idle.list).toFixed(2)} ms, version ${mean(busy.version).toFixed(2)} / ${mean(idle.version).toFixed(2)} ms`,
    );
  };
  const memory = (what) => {
    const now = hostMemory(host.processId());
    console.log(`${what}: host resident ${now.rss.toFixed(0)} MiB, high-water mark so far ${now.peak.toFixed(0)} MiB (goal under 1024 MiB)`);
  };

  if (parts.has('still')) await during(
    'no other work for 30 s',
    `const [done] = arguments; setTimeout(() => done('nothing asked'), 30000);`,
  );

  for (let open = 1; open <= (parts.has('opens') ? 3 : 0); open += 1) {
    await during(
      `open ${open} of the 300 MB page from its card`,
      `const [title, done] = arguments;
       (${openReader})(title, true).then(async (opened) => { await (${closeReader})(); done(\`\${opened.shown} in \${(opened.ms / 1000).toFixed(1)} s\`); });`,
      [book.title],
    );
  }
  memory('after the opens');

  const large = path.join(host.appData, 'books', `${randomUUID()}.bin`);
  const fd = openSync(large, 'w');
  ftruncateSync(fd, 192 * MiB);
  closeSync(fd);
  const relative = `books/${path.basename(large)}`;
  for (const count of parts.has('reads') ? [8, 40] : []) {
    await during(
      `${count} reads of 64 MiB at once`,
      `const [path, count, done] = arguments;
       const reads = Array.from({ length: count }, (_, i) =>
         window.tervalonReaderStore.readBookRange(path, (i % 3) * 64 * 1024 * 1024, 64 * 1024 * 1024).then((bytes) => bytes.byteLength));
       Promise.all(reads).then((lengths) => done(\`\${(lengths.reduce((sum, length) => sum + length, 0) / 1048576).toFixed(0)} MiB answered\`), (error) => done(String(error)));`,
      [relative, count],
    );
    memory(`after ${count} reads of 64 MiB`);
  }

  const millionRanges = `const ranges = Array.from({ length: 1000000 }, () => [0, 0]);`;
  if (parts.has('ranges')) await during(
    'one call of 1,000,000 ranges to the host',
    `const [path, done] = arguments;
     ${millionRanges}
     const started = performance.now();
     window.__TERVALON_IPC__.invoke('read_book_ranges', { path, ranges }).then(
       (bytes) => done(\`answered \${bytes.byteLength} bytes in \${(performance.now() - started).toFixed(0)} ms\`),
       (error) => done(\`refused in \${(performance.now() - started).toFixed(0)} ms: \${error}\`));`,
    [relative],
  );
  if (parts.has('ranges')) await during(
    '1,000,000 ranges through the page\'s road',
    `const [path, done] = arguments;
     ${millionRanges}
     const started = performance.now();
     window.tervalonReaderStore.readBookRanges(path, ranges).then(
       (bytes) => done(\`answered \${bytes.byteLength} bytes in \${(performance.now() - started).toFixed(0)} ms\`),
       (error) => done(String(error)));`,
    [relative],
  );
} finally {
  await host.stop();
}
