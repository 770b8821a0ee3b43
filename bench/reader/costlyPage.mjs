// A page whose drawing never ends, imported and opened, in the real host and
// in the browser build in Chromium: the self-drawing tiling-pattern PDF of
// the end-to-end fixtures (e2e/fixtures/hostile-documents.mjs), whose first
// page the engine reads inside itself without end, and whose second page is a
// line of text. Each round starts the app on an empty library, picks the
// book, waits for the first page to be drawn or stopped by its document's
// backstop (an engine that reads the pattern inside itself once draws it), turns to the
// second page and waits until it is drawn, then watches five seconds more.
// The page's process (the host's web process; Chromium's page processes) is
// read from /proc every 0.5 s from the library's first showing on: its
// resident size just before the import is the baseline, and the figure is its
// peak against it (goal: at most 500 MiB above). Also told: the time from the
// pick to the mark, and to the second page.
//   bash bench/builtHostXvfb.sh bench/reader/costlyPage.mjs [ROUNDS] [host]
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchWithPage, openEmptyLibrary, pickFile } from '../../e2e/browser/library-page.mjs';
import { serveFolder } from '../../e2e/browser/static-server.mjs';
import { hostileLine, nextPageLine, selfTilingPdf } from '../../e2e/fixtures/hostile-documents.mjs';
import { chromiumRenderers, hostWebProcesses } from '../../e2e/fixtures/process-memory.mjs';
import { makeFileChooser } from '../../e2e/host/file-chooser.mjs';
import { startHost } from '../../e2e/host/harness.mjs';

const rounds = Number(process.argv[2] ?? 3);
const hostOnly = process.argv[3] === 'host';
const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const mebibyte = 2 ** 20;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** The resident bytes of `pids` together now, from /proc. */
function resident(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const line = /^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (line) total += Number(line[1]) * 1024;
    } catch {
      // Gone since the listing.
    }
  }
  return total;
}

/** Samples `pids` every 0.5 s until stopped: the samples so far, and the one before the import. */
function sampler(pids) {
  const samples = [];
  const timer = setInterval(() => samples.push(resident(pids())), 500);
  samples.push(resident(pids()));
  return { samples, stop: () => clearInterval(timer) };
}

// Runs in the page: what the reader shows of the two pages.
const shown = ([first, second]) => {
  const drawn = (line) => [...document.querySelectorAll('.pdf-page:not(.is-undrawn) .textLayer')].some((layer) => layer.textContent.includes(line));
  const stopped = document.querySelector('.pdf-page.is-undrawn .pdf-page-undrawn') !== null;
  return { first: stopped ? 'stopped' : drawn(first) ? 'drawn' : null, next: drawn(second) };
};
const lines = [hostileLine, nextPageLine];

async function until(what, check, ms = 180_000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what} did not happen in ${ms / 1000} s`);
    await sleep(100);
  }
}

/** One round: the import and both pages, with the memory sampled throughout. */
async function round({ pick, look, next, pids }) {
  const memory = sampler(pids);
  await sleep(1000);
  const before = memory.samples.at(-1);
  const start = Date.now();
  await pick();
  const outcome = await until('the first page drawn or stopped', async () => (await look()).first);
  const marked = Date.now() - start;
  await next();
  await until('the second page drawn', async () => (await look()).next);
  const drawn = Date.now() - start;
  await sleep(5000);
  memory.stop();
  return { before, peak: Math.max(...memory.samples), outcome, marked, drawn };
}

async function hostRound() {
  const work = mkdtempSync(path.join(tmpdir(), 'tervalon-bench-costly-'));
  const file = path.join(work, 'self-tiling.pdf');
  writeFileSync(file, selfTilingPdf());
  const chooser = makeFileChooser(path.join(work, 'chooser'));
  const host = await startHost({ env: chooser.env });
  try {
    await host.waitForPage();
    await until('the empty library', () => host.execute('return !!document.querySelector(".empty-library");'));
    return await round({
      pids: hostWebProcesses,
      pick: async () => {
        chooser.answer([`pick ${file}`]);
        await host.execute('document.querySelector(\'.sidebar-nav button[aria-label="Add book"]\').click();');
      },
      look: () => host.execute(`return (${shown})(arguments[0]);`, [lines]),
      next: () => host.execute('document.querySelector(\'.reader-toolbar button[aria-label="Next page"]\').click();'),
    });
  } finally {
    await host.closeWindow().catch(() => {});
    await host.stop();
    rmSync(work, { recursive: true, force: true });
  }
}

async function chromiumRound(site) {
  const { browser, page } = await launchWithPage({ viewport: { width: 1280, height: 800 } });
  try {
    await openEmptyLibrary(page, site.origin);
    return await round({
      pids: chromiumRenderers,
      pick: () => pickFile(page, 'self-tiling.pdf', selfTilingPdf()),
      look: () => page.evaluate(shown, lines),
      next: () => page.click('.reader-toolbar button[aria-label="Next page"]'),
    });
  } finally {
    await browser.close();
  }
}

function report(name, results) {
  const mib = (bytes) => `${Math.round(bytes / mebibyte)} MiB`;
  const above = results.map((result) => result.peak - result.before);
  console.log(`${name}, ${results.length} rounds:`);
  for (const result of results) {
    console.log(
      `  before the import ${mib(result.before)}, peak ${mib(result.peak)} (${mib(result.peak - result.before)} above); ` +
        `page ${result.outcome} after ${(result.marked / 1000).toFixed(1)} s, next page drawn after ${(result.drawn / 1000).toFixed(1)} s`,
    );
  }
  console.log(`  peak above the size before the import: median ${mib(median(above))}, most ${mib(Math.max(...above))} (goal: at most 500 MiB)`);
}

const hostResults = [];
for (let index = 0; index < rounds; index += 1) hostResults.push(await hostRound());
report('the host', hostResults);
if (!hostOnly) {
  const site = await serveFolder(dist);
  try {
    const chromiumResults = [];
    for (let index = 0; index < rounds; index += 1) chromiumResults.push(await chromiumRound(site));
    report('Chromium', chromiumResults);
  } finally {
    await site.close();
  }
}
