// The self-drawing pattern page reached and left, in the real host and in the
// browser build in Chromium: a book of three pages (a line of text, the
// pattern page of the end-to-end fixtures, a line of text) is imported, its
// first page drawn, the pattern page turned to and given a few seconds, then
// left in one of three ways: (turn) the next page, (close) back to the
// library, (reopen) back to the library and the book opened again.
// The page's process (the host's web process; Chromium's page processes) is
// read from /proc: its resident size at page 1 is the size before, which
// it must be back within 500 MiB of after leaving; its processor time
// (utime + stime) is read each second for ten seconds after leaving, nothing
// else asked of the page meanwhile, to tell when it comes to rest; and the
// good page that follows (page 3, the library, or the page the reopened book
// shows) must be drawn.
//   bash bench/builtHostXvfb.sh bench/reader/patternLeft.mjs [ROUNDS] [host|chromium] [turn,close,reopen]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchWithPage, openEmptyLibrary, pickFile } from '../../e2e/browser/library-page.mjs';
import { serveFolder } from '../../e2e/browser/static-server.mjs';
import { beforePatternLine, hostileLine, nextPageLine, patternBetweenPdf } from '../../e2e/fixtures/hostile-documents.mjs';
import { chromiumRenderers, hostWebProcesses, residentNow } from '../../e2e/fixtures/process-memory.mjs';
import { makeFileChooser } from '../../e2e/host/file-chooser.mjs';
import { startHost, until as waitUntil } from '../../e2e/host/harness.mjs';
import { cpuSecondsOf } from './libraryBook.mjs';

const rounds = Number(process.argv[2] ?? 3);
const engines = process.argv[3] ? [process.argv[3]] : ['host', 'chromium'];
const ways = (process.argv[4] ?? 'turn,close,reopen').split(',');
const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const mebibyte = 2 ** 20;
const restSeconds = 10;
// A second in which the page's process ran less than this share of a core finds it at rest.
const restingShare = 0.05;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (bytes) => `${Math.round(bytes / mebibyte)} MiB`;

// Runs in the page: the pages of the book it shows drawn, by their lines, and whether a page is marked as not drawn.
const shown = (lines) => {
  const drawn = [...document.querySelectorAll('.pdf-page:not(.is-undrawn) .textLayer')].map((layer) => layer.textContent);
  return {
    library: document.querySelector('.app-library') !== null && document.querySelector('.pdf-page') === null,
    undrawn: document.querySelector('.pdf-page.is-undrawn .pdf-page-undrawn') !== null,
    drawn: Object.entries(lines)
      .filter(([, line]) => drawn.some((text) => text.includes(line)))
      .map(([page]) => Number(page)),
  };
};
const lines = { 1: beforePatternLine, 2: hostileLine, 3: nextPageLine };

const until = (what, check) => waitUntil(what, check, 120_000);

/** One round: page 1, the pattern page, then leaving it `way`; the process read throughout. */
async function round(way, app) {
  const look = () => app.look(lines);
  const beforeImport = residentNow(app.pids());
  await app.pick();
  await until('page 1 drawn', async () => (await look()).drawn.includes(1));
  await sleep(1000);
  const before = residentNow(app.pids());
  let peak = before;
  const sampler = setInterval(() => (peak = Math.max(peak, residentNow(app.pids()))), 250);
  try {
    await app.next();
    // The pattern page is given until it shows an outcome, or five seconds.
    const reached = Date.now();
    let pattern = 'still drawing after 5 s';
    for (; Date.now() - reached < 5000; await sleep(100)) {
      const pages = await look();
      if (pages.drawn.includes(2)) pattern = `drawn after ${((Date.now() - reached) / 1000).toFixed(1)} s`;
      else if (pages.undrawn) pattern = `marked as not drawn after ${((Date.now() - reached) / 1000).toFixed(1)} s`;
      else continue;
      break;
    }
    const left = Date.now();
    let next;
    if (way === 'turn') {
      await app.next();
      await until('page 3 drawn', async () => (await look()).drawn.includes(3));
      next = 'page 3 drawn';
    } else {
      await app.home();
      await until('the library', async () => (await look()).library);
      next = 'the library shown';
      if (way === 'reopen') {
        await app.open();
        const pages = await until('a page of the reopened book drawn or marked', async () => {
          const now = await look();
          return now.drawn.length > 0 || now.undrawn ? now : null;
        });
        next = pages.drawn.length > 0 ? `page ${pages.drawn.join(', ')} drawn` : 'a page marked as not drawn';
      }
    }
    const nextAfter = Date.now() - left;
    // Nothing is asked of the page from here on: what its process does is its own.
    const pids = app.pids();
    const shares = [];
    let previous = cpuSecondsOf(pids);
    for (let second = 0; second < restSeconds; second += 1) {
      await sleep(1000);
      const now = cpuSecondsOf(pids);
      shares.push(now - previous);
      previous = now;
    }
    const after = residentNow(app.pids());
    const restingFrom = shares.findIndex((share, index) => shares.slice(index).every((each) => each < restingShare));
    return { way, beforeImport, before, peak, after, pattern, next, nextAfter, shares, restingFrom };
  } finally {
    clearInterval(sampler);
  }
}

async function hostRound(way) {
  const work = mkdtempSync(path.join(tmpdir(), 'tervalon-bench-pattern-left-'));
  const file = path.join(work, 'pattern-between.pdf');
  writeFileSync(file, patternBetweenPdf());
  const chooser = makeFileChooser(path.join(work, 'chooser'));
  const host = await startHost({ env: chooser.env });
  const click = (selector) => host.execute(`const target = document.querySelector(arguments[0]); target?.click(); return !!target;`, [selector]);
  try {
    await host.waitForPage();
    await until('the empty library', () => host.execute('return !!document.querySelector(".empty-library");'));
    return await round(way, {
      pids: hostWebProcesses,
      pick: async () => {
        chooser.answer([`pick ${file}`]);
        await click('.sidebar-nav button[aria-label="Add book"]');
      },
      look: (pageLines) => host.execute(`return (${shown})(arguments[0]);`, [pageLines]),
      next: () => click('.reader-toolbar button[aria-label="Next page"]'),
      home: () => until('the Return home button', () => click('button[aria-label="Return home"]')),
      open: () => until('the book card', () => click('.book-card .book-open')),
    });
  } finally {
    await host.closeWindow().catch(() => {});
    await host.stop();
    rmSync(work, { recursive: true, force: true });
  }
}

async function chromiumRound(way, site) {
  const { browser, page } = await launchWithPage({ viewport: { width: 1280, height: 800 } });
  try {
    await openEmptyLibrary(page, site.origin);
    return await round(way, {
      pids: chromiumRenderers,
      pick: () => pickFile(page, 'pattern-between.pdf', patternBetweenPdf()),
      look: (pageLines) => page.evaluate(shown, pageLines),
      next: () => page.click('.reader-toolbar button[aria-label="Next page"]'),
      home: () => page.getByRole('button', { name: 'Return home' }).first().click(),
      open: () => page.click('.book-card .book-open'),
    });
  } finally {
    await browser.close();
  }
}

function report(engine, results) {
  console.log(`${engine}:`);
  for (const way of ways) {
    const each = results.filter((result) => result.way === way);
    if (each.length === 0) continue;
    console.log(`  left by ${way}, ${each.length} rounds:`);
    for (const result of each) {
      console.log(
        `    before the import ${mib(result.beforeImport)}, at page 1 ${mib(result.before)}, peak ${mib(result.peak)} (${mib(result.peak - result.before)} above), ` +
          `10 s after leaving ${mib(result.after)} (${mib(result.after - result.before)} above); pattern page ${result.pattern}; ` +
          `${result.next} ${(result.nextAfter / 1000).toFixed(1)} s after leaving`,
      );
      console.log(
        `      processor seconds in each second after: ${result.shares.map((share) => share.toFixed(2)).join(' ')}; ` +
          `at rest ${result.restingFrom < 0 ? 'not within 10 s' : `from second ${result.restingFrom + 1}`}`,
      );
    }
    const above = each.map((result) => result.after - result.before);
    console.log(`    after leaving, above page 1: median ${mib(median(above))}, most ${mib(Math.max(...above))} (goal: within 500 MiB)`);
  }
}

for (const engine of engines) {
  const results = [];
  if (engine === 'host') {
    for (const way of ways) for (let index = 0; index < rounds; index += 1) results.push(await hostRound(way));
  } else {
    const site = await serveFolder(dist);
    try {
      for (const way of ways) for (let index = 0; index < rounds; index += 1) results.push(await chromiumRound(way, site));
    } finally {
      await site.close();
    }
  }
  report(engine, results);
}
