// Times one import of a large PDF in the real host, from the press of "Add
// book" to "Added to your bookshelf.", against cp plus sha256sum of the same
// file. The file dialog is answered by the GTK module of the host tests. The
// steps are timed by the notices the import shows; reading the book file back
// over the IPC bridge, part of the first step, is timed once more on its own
// after the import.
//
//   node import-large-pdf.mjs FILE.pdf WORK-FOLDER
import { execFileSync } from 'node:child_process';
import { rmSync, statSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { makeFileChooser } from '../../e2e/host/file-chooser.mjs';
import { startHost } from '../../e2e/host/harness.mjs';

const [file, work] = process.argv.slice(2);
if (!file || !work) throw new Error('usage: import-large-pdf.mjs FILE.pdf WORK-FOLDER');
const bytes = statSync(file).size;
const megabytes = bytes / (1024 * 1024);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const added = 'Added to your bookshelf. Start reading.';

function timed(run) {
  const start = performance.now();
  run();
  return (performance.now() - start) / 1000;
}

function baseline() {
  const copy = path.join(work, 'baseline-copy.pdf');
  const cp = timed(() => execFileSync('cp', [file, copy]));
  const sha = timed(() => execFileSync('sha256sum', [copy], { stdio: 'ignore' }));
  rmSync(copy);
  return { cp, sha, total: cp + sha };
}

async function importOnce() {
  const chooser = makeFileChooser(path.join(work, 'chooser'));
  const host = await startHost({ env: chooser.env });
  try {
    await host.waitForPage();
    for (;;) {
      if (await host.execute('return !!document.querySelector(".empty-library");')) break;
      await sleep(100);
    }
    chooser.answer([`pick ${file}`]);
    const start = await host.execute(
      `window.benchNotices = [];
       new MutationObserver(() => {
         const text = document.querySelector('.toast')?.textContent ?? '';
         if (window.benchNotices.at(-1)?.text !== text) window.benchNotices.push({ at: performance.now(), text });
       }).observe(document.body, { subtree: true, childList: true, characterData: true });
       document.querySelector('.sidebar-nav button[aria-label="Add book"]').click();
       return performance.now();`,
    );
    const until = Date.now() + 10 * 60 * 1000;
    let notices;
    for (;;) {
      notices = await host.execute('return window.benchNotices;');
      const last = notices.at(-1)?.text ?? '';
      if (last === added || last.startsWith('Import failed')) break;
      if (Date.now() > until) throw new Error(`the import did not end: ${JSON.stringify(notices)}`);
      await sleep(100);
    }
    if (notices.at(-1).text !== added) throw new Error(`the import failed: ${notices.at(-1).text}`);
    // Back in the library, so that the reader does not open the book meanwhile.
    await host.execute('document.querySelector(\'.map-floating-toolbar button[aria-label="Return home"]\')?.click();');
    await sleep(2000);
    const readBack = await host.executeAsync(
      `const done = arguments[0];
       const start = performance.now();
       window.__TERVALON_IPC__.invoke('local_storage', { action: 'list', args: { table: 'books' } })
         .then(([book]) => window.__TERVALON_IPC__.invoke('plugin:fs|read_file', { path: book.filePath, options: { baseDir: 14 } }))
         .then((bytes) => done({ seconds: (performance.now() - start) / 1000, bytes: bytes.byteLength }), (error) => done({ error: String(error) }));`,
    );
    if (readBack.error) throw new Error(`reading the book file back failed: ${readBack.error}`);
    return { start, notices: notices.filter((notice) => notice.text !== ''), readBack };
  } finally {
    await host.closeWindow().catch(() => {});
    await host.stop();
  }
}

const rate = (seconds) => `${(megabytes / seconds).toFixed(0)} MiB/s`;
const seconds = (value) => `${value.toFixed(2)} s`;

const base = baseline();
const run = await importOnce();
const end = run.notices.at(-1).at;
const total = (end - run.start) / 1000;

console.log(`file: ${megabytes.toFixed(1)} MiB (${bytes} bytes)`);
console.log(`cp + sha256sum: ${seconds(base.total)} (cp ${seconds(base.cp)}, sha256sum ${seconds(base.sha)}), ${rate(base.total)}`);
console.log(`import in the host: ${seconds(total)}, ${rate(total)}`);
console.log(`import throughput / baseline throughput: ${(base.total / total).toFixed(2)} (goal: at least 0.50)`);
console.log('where the time goes (from the press of Add book):');
// Each notice announces the step that runs until the next one.
const steps = {
  'Checking your book…': 'the open check (pdf.js opens the document and its first page)',
  'Preparing your book…': 'SHA-256 and the duplicate scan',
  'Creating a cover…': 'the cover (pdf.js opens the document again and draws page 1)',
  'Saving your book…': 'the store commit',
};
let previous = run.start;
let step = 'the dialog, the host copy, reading the copy back, sniffing';
for (const notice of run.notices) {
  console.log(`  ${seconds((notice.at - previous) / 1000).padStart(8)}  ${step}`);
  previous = notice.at;
  step = steps[notice.text] ?? notice.text;
}
console.log(`reading the ${(run.readBack.bytes / (1024 * 1024)).toFixed(1)} MiB book file back over the IPC bridge, on its own: ${seconds(run.readBack.seconds)}`);
