// Times imports of large PDFs in the real host, from the press of "Add book"
// to "Added to your bookshelf.", against cp plus sha256sum of the same file
// in the same run, alternating, `rounds` times each (a fresh host each time).
// The file dialog is answered by the GTK module of the host tests. The steps
// are timed by the notices the import shows; the bytes of the book file that
// crossed the IPC bridge are counted from the page's calls.
//
//   node import-large-pdf.mjs WORK-FOLDER ROUNDS FILE.pdf...
import { execFileSync } from 'node:child_process';
import { rmSync, statSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { makeFileChooser } from '../../e2e/host/file-chooser.mjs';
import { startHost, until } from '../../e2e/host/harness.mjs';

const [work, roundsArg, ...files] = process.argv.slice(2);
if (!work || !roundsArg || files.length === 0) throw new Error('usage: import-large-pdf.mjs WORK-FOLDER ROUNDS FILE.pdf...');
const rounds = Number(roundsArg);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const added = 'Added to your bookshelf. Start reading.';

function timed(run) {
  const start = performance.now();
  run();
  return (performance.now() - start) / 1000;
}

function baseline(file) {
  const copy = path.join(work, 'baseline-copy.pdf');
  const cp = timed(() => execFileSync('cp', [file, copy]));
  const sha = timed(() => execFileSync('sha256sum', [copy], { stdio: 'ignore' }));
  rmSync(copy);
  return { cp, sha, total: cp + sha };
}

async function importOnce(file) {
  const chooser = makeFileChooser(path.join(work, 'chooser'));
  const host = await startHost({ env: chooser.env });
  try {
    await host.waitForPage();
    await until('the empty library', () => host.execute('return !!document.querySelector(".empty-library");'));
    chooser.answer([`pick ${file}`]);
    await host.watchCalls();
    const start = await host.execute(
      `window.benchNotices = [];
       new MutationObserver(() => {
         const text = document.querySelector('.toast')?.textContent ?? '';
         if (window.benchNotices.at(-1)?.text !== text) window.benchNotices.push({ at: performance.now(), text });
       }).observe(document.body, { subtree: true, childList: true, characterData: true });
       document.querySelector('.sidebar-nav button[aria-label="Add book"]').click();
       return performance.now();`,
    );
    const deadline = Date.now() + 10 * 60 * 1000;
    let notices;
    for (;;) {
      notices = await host.execute('return window.benchNotices;');
      const last = notices.at(-1)?.text ?? '';
      if (last === added || last.startsWith('Import failed')) break;
      if (Date.now() > deadline) throw new Error(`the import did not end: ${JSON.stringify(notices)}`);
      await sleep(100);
    }
    if (notices.at(-1).text !== added) throw new Error(`the import failed: ${notices.at(-1).text}`);
    // What crossed the bridge of the book file: whole reads and range reads, by their requests.
    const calls = await host.calls();
    const rangeLengths = (call) => {
      if (call.cmd === 'read_book_range') return [JSON.parse(call.body).length];
      if (call.cmd === 'read_book_ranges') return JSON.parse(call.body).ranges.map(([, length]) => length);
      return [];
    };
    const crossed = {
      whole: calls.filter((call) => call.cmd === 'plugin:fs|read_file').length,
      ranges: calls.flatMap(rangeLengths).reduce((sum, length) => sum + length, 0),
      calls: calls.filter((call) => rangeLengths(call).length > 0).length,
    };
    return { start, notices: notices.filter((notice) => notice.text !== ''), crossed };
  } finally {
    await host.closeWindow().catch(() => {});
    await host.stop();
  }
}

const seconds = (value) => `${value.toFixed(2)} s`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// Each notice announces the step that runs until the next one.
const steps = {
  'Checking your book…': 'the open check (pdf.js opens the document and its first page)',
  'Preparing your book…': 'the hash and the duplicate scan',
  'Creating a cover…': 'the cover (page 1 of the same document)',
  'Saving your book…': 'the store commit',
};

for (const file of files) {
  const bytes = statSync(file).size;
  const megabytes = bytes / (1024 * 1024);
  const base = [];
  const imports = [];
  let last;
  for (let round = 0; round < rounds; round += 1) {
    base.push(baseline(file).total);
    last = await importOnce(file);
    imports.push((last.notices.at(-1).at - last.start) / 1000);
  }
  console.log(`${path.basename(file)}: ${megabytes.toFixed(1)} MiB (${bytes} bytes), ${rounds} rounds`);
  console.log(`  cp + sha256sum: median ${seconds(median(base))}, ${(megabytes / median(base)).toFixed(0)} MiB/s`);
  console.log(`  import in the host: median ${seconds(median(imports))}, least ${seconds(Math.min(...imports))}, ${(megabytes / median(imports)).toFixed(0)} MiB/s`);
  console.log(`  import throughput / baseline throughput: ${(median(base) / median(imports)).toFixed(2)} (goal: at least 0.50)`);
  console.log(
    `  the book file across the bridge: ${last.crossed.whole} whole reads, ${(last.crossed.ranges / 1024 / 1024).toFixed(1)} MiB in ranges, ${last.crossed.calls} calls`,
  );
  console.log('  where the time went in the last round (from the press of Add book):');
  let previous = last.start;
  let step = 'the dialog, the host copy with its hash, sniffing the head';
  for (const notice of last.notices) {
    console.log(`    ${seconds((notice.at - previous) / 1000).padStart(8)}  ${step}`);
    previous = notice.at;
    step = steps[notice.text] ?? notice.text;
  }
}
