// Imports one file again and again, each time into a new library (a fresh
// host, or a fresh Chromium profile with the browser build), and tells how
// each ended and when: "Added to your bookshelf.", a refusal in the notice
// line (its words), or nothing within the bound, which is itself the fault
// looked for (a reader left before an empty library). Every notice the
// import showed is logged with its time from the pick; the most the page's
// process held is read from /proc.
//
//   node imports-in-turn.mjs host|chromium FILE ROUNDS BOUND-SECONDS
import path from 'node:path';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';
import { launchWithPage, openEmptyLibrary } from '../../e2e/browser/library-page.mjs';
import { serveFolder } from '../../e2e/browser/static-server.mjs';
import { chromiumRenderers, hostWebProcesses, sampleResident } from '../../e2e/fixtures/process-memory.mjs';
import { makeFileChooser } from '../../e2e/host/file-chooser.mjs';
import { startHost, until } from '../../e2e/host/harness.mjs';

const [engine, file, roundsArg, boundArg] = process.argv.slice(2);
if (!['host', 'chromium'].includes(engine) || !file || !roundsArg || !boundArg) {
  throw new Error('usage: imports-in-turn.mjs host|chromium FILE ROUNDS BOUND-SECONDS');
}
const rounds = Number(roundsArg);
const boundMs = Number(boundArg) * 1000;
const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const added = 'Added to your bookshelf. Start reading.';
const refusedForTime = 'Book validation timed out. Please try again later.';
// Notices of an import under way; any other ends it.
const underWay = new Set(['Checking your book…', 'Preparing your book…', 'Creating a cover…', 'Saving your book…']);

// Runs in the page: logs each text the notice line shows, with the time.
function logNotices() {
  window.benchNotices = [];
  new MutationObserver(() => {
    const text = document.querySelector('.toast')?.textContent ?? '';
    if (text !== '' && window.benchNotices.at(-1)?.text !== text) window.benchNotices.push({ at: Date.now(), text });
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

/** Waits for the import's end, or the bound: the notices seen, with times from `start`. */
async function importEnd(start, notices) {
  for (;;) {
    const seen = (await notices().catch(() => null)) ?? [];
    const last = seen.at(-1)?.text;
    const ended = last !== undefined && !underWay.has(last);
    if (ended || Date.now() - start > boundMs) {
      return {
        outcome: !ended ? `did not end within ${boundMs / 1000} s` : last === added ? 'added' : `refused: ${last}`,
        seconds: ended ? (seen.at(-1).at - start) / 1000 : null,
        notices: seen.map((notice) => `${((notice.at - start) / 1000).toFixed(1)} s ${notice.text}`),
      };
    }
    await sleep(250);
  }
}

async function hostImport() {
  const work = mkdtempSync(path.join(tmpdir(), 'tervalon-bench-imports-'));
  const chooser = makeFileChooser(path.join(work, 'chooser'));
  const host = await startHost({ env: chooser.env });
  try {
    await host.waitForPage();
    await until('the empty library', () => host.execute('return !!document.querySelector(".empty-library");'));
    await host.execute(`(${logNotices})();`);
    chooser.answer([`pick ${path.resolve(file)}`]);
    const memory = sampleResident(hostWebProcesses);
    const start = Date.now();
    await host.execute('document.querySelector(\'.sidebar-nav button[aria-label="Add book"]\').click();');
    const end = await importEnd(start, () => host.execute('return window.benchNotices;'));
    const { peak, first } = memory.stop();
    return { ...end, peak, first };
  } finally {
    await host.closeWindow().catch(() => {});
    await host.stop();
    rmSync(work, { recursive: true, force: true });
  }
}

async function chromiumImport(site) {
  const { browser, page } = await launchWithPage({ viewport: { width: 1280, height: 800 } });
  try {
    await page.addInitScript(logNotices);
    await openEmptyLibrary(page, site.origin);
    const memory = sampleResident(chromiumRenderers);
    const start = Date.now();
    // By its path: the file is larger than a buffer the driver passes.
    await page.locator('input[type=file]').setInputFiles(path.resolve(file));
    const end = await importEnd(start, () => page.evaluate(() => window.benchNotices));
    const { peak, first } = memory.stop();
    return { ...end, peak, first };
  } finally {
    await browser.close();
  }
}

const site = engine === 'chromium' ? await serveFolder(dist) : null;
const results = [];
try {
  for (let round = 1; round <= rounds; round += 1) {
    const result = engine === 'host' ? await hostImport() : await chromiumImport(site);
    results.push(result);
    console.log(
      `${engine} round ${round}: ${result.outcome}${result.seconds === null ? '' : ` after ${result.seconds.toFixed(1)} s`}, ` +
        `page's process ${Math.round(result.first / 2 ** 20)} MiB at the pick, at most ${Math.round(result.peak / 2 ** 20)} MiB`,
    );
    for (const notice of result.notices) console.log(`    ${notice}`);
  }
} finally {
  await site?.close();
}
const timedOut = results.filter((result) => result.notices.some((notice) => notice.endsWith(refusedForTime))).length;
const unended = results.filter((result) => result.seconds === null).length;
console.log(`${engine}: ${results.length} imports of ${path.basename(file)}; refused as timed out: ${timedOut}; not ended within ${boundMs / 1000} s: ${unended}`);
