// Documents made to exhaust memory, added to the real host's library through
// its open dialog: each opens or is refused with a message, while the host's
// web process (found below this test's process, read from /proc) stays far
// below the gigabytes they used to take, and the same page (no restart)
// answers afterwards.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { hostileDocuments, hostileLine, nextPageLine, readerOutcome, selfTilingPdf } from '../fixtures/hostile-documents.mjs';
import { hostWebProcesses, peakResident, residentNow, sampleResident, withinMemory } from '../fixtures/process-memory.mjs';
import { libraryFlows, libraryHost } from './library-flows.mjs';

// The interface with its fonts holds a few hundred MiB; the documents took over 2 GiB.
const memoryLimit = 1.5 * 2 ** 30;

let host;
let chooser;
const library = libraryHost('hostile', (started) => {
  ({ host, chooser } = started);
  for (const [, name, make] of hostileDocuments) writeFileSync(path.join(started.shelf, name), make());
  writeFileSync(path.join(started.shelf, 'self-tiling.pdf'), selfTilingPdf());
});
const { until, addBook, importEnded, returnHome } = libraryFlows(() => host, { timeoutMs: 120_000 });

// Runs in the page: the reader's outcome (the book's text, its alert or a page
// marked as not drawn), or a failed import that the notice log (started by
// addBook) has seen after its entry `arguments[1]`; the notice line itself may
// still show the last book's failure.
const outcomeScript = `const seen = (${readerOutcome})(arguments[0]);
  if (seen && (seen.text.includes(arguments[0]) || seen.alert !== null || seen.undrawn !== null)) return { ...seen, notice: null };
  const entries = (window.__tervalonNotices?.entries ?? []).slice(arguments[1]);
  const failed = entries.find((entry) => entry.startsWith('Import failed'));
  return failed ? { text: '', alert: null, notice: failed } : null;`;
const noticesSoFar = () => host.execute('return window.__tervalonNotices?.entries.length ?? 0;');

const pageMark = () => host.execute('return window.__tervalonHostileMark ??= Math.random().toString(36).slice(2);');

test('hostile documents open or are refused with a message while the web process stays within bounds', async () => {
  const mark = await pageMark();
  for (const [what, name, , expected] of hostileDocuments) {
    const from = await noticesSoFar();
    await addBook(chooser, [`pick ${path.join(library.shelf, name)}`]);
    const outcome = await withinMemory(
      hostWebProcesses,
      memoryLimit,
      until(`an outcome of ${name}`, () => host.execute(outcomeScript, [hostileLine, from])),
    );
    if (expected.text) assert.ok(outcome.text.includes(expected.text), `${what}: ${JSON.stringify(outcome)}`);
    if (expected.alert) assert.equal(outcome.alert, expected.alert, what);
    if (expected.refusal) assert.ok(expected.refusal.includes(outcome.alert ?? outcome.undrawn), `${what}: ${JSON.stringify(outcome)}`);
    if (expected.notice) assert.equal(outcome.notice, expected.notice, what);
    const peak = peakResident(hostWebProcesses());
    assert.ok(peak < memoryLimit, `${what}: the web process held ${Math.round(peak / 2 ** 20)} MiB`);
    if (expected.notice) await importEnded();
    else await returnHome();
  }
  assert.equal(await pageMark(), mark, 'the page was never loaded again');
});

// Runs in the page: the words on the page shown as not drawn, and the text of the drawn pages.
const pagesShown = `return {
  undrawn: document.querySelector('.pdf-page.is-undrawn .pdf-page-undrawn p')?.textContent ?? null,
  text: [...document.querySelectorAll('.pdf-page:not(.is-undrawn) .textLayer')].map((layer) => layer.textContent).join(' '),
};`;
const stoppedWords = 'This page was not drawn: drawing it took too much work.';

/**
 * The pattern page drawn (its line of text shows) or stopped by the backstop:
 * an engine that reads the pattern inside itself once draws it, one that
 * reads it without end is stopped.
 */
async function patternOutcome() {
  const shown = await host.execute(pagesShown);
  return shown.undrawn ?? (shown.text.includes(hostileLine) ? 'drawn' : null);
}

// What the web process may grow by over its size before: drawn, the pattern
// costs little; stopped, what the backstop lets a page grow by (1 GiB), with
// room for the readings before it stops.
const drawnGrowth = 500 * 2 ** 20;
const stoppedGrowth = 1.5 * 2 ** 30;

/**
 * Runs `start`, waits for the pattern page's outcome, then for `after`, while
 * sampling the web process: its growth over its size before stays within the
 * outcome's.
 */
async function patternWithinGrowth(what, after, start = async () => {}) {
  const sampler = sampleResident(hostWebProcesses);
  const limit = residentNow(hostWebProcesses()) + stoppedGrowth;
  await start();
  const outcome = await withinMemory(hostWebProcesses, limit, until(what, patternOutcome));
  assert.ok(['drawn', stoppedWords].includes(outcome), outcome);
  await withinMemory(hostWebProcesses, limit, after());
  const { peak, first } = sampler.stop();
  const growth = outcome === 'drawn' ? drawnGrowth : stoppedGrowth;
  assert.ok(peak < first + growth, `${outcome}: the web process grew from ${Math.round(first / 2 ** 20)} to ${Math.round(peak / 2 ** 20)} MiB`);
}

/** Presses Next once, as a reader does, and waits until the page after the pattern page is drawn. */
async function nextPageDrawn(what) {
  await host.execute('document.querySelector(\'.reader-toolbar button[aria-label="Next page"]\').click();');
  return until(what, async () => (await host.execute(pagesShown)).text.includes(nextPageLine));
}

/** Turns back to the pattern page, so that the book is read there next, and returns to the library. */
async function backToThePatternAndHome() {
  await host.execute('document.querySelector(\'.reader-toolbar button[aria-label="Previous page"]\').click();');
  await patternWithinGrowth('the pattern page drawn or stopped again', returnHome);
}

test('a page whose pattern paints itself is drawn or stopped within bounded memory, and the next page reads on', async () => {
  const mark = await pageMark();
  await patternWithinGrowth(
    'the pattern page drawn or stopped',
    () => nextPageDrawn('the next page drawn'),
    () => addBook(chooser, [`pick ${path.join(library.shelf, 'self-tiling.pdf')}`]),
  );
  await backToThePatternAndHome();
  assert.equal(await pageMark(), mark, 'the page was never loaded again');
});

// Runs in the page: the book the warm-up draws ahead now, and the books it keeps out.
const warmUp = `return {
  underWay: localStorage.getItem('tervalon-warm-up-under-way'),
  skipped: JSON.parse(localStorage.getItem('tervalon-warm-up-skipped') ?? '[]'),
};`;

test("the library's top book opens and reads on whether its warm-up is stopped by the click or has ended", async () => {
  // The pattern book, opened last, is the library's top one: its page ahead is drawn, or stopped by its backstop.
  let book = null;
  for (const moment of ['while its warm-up draws', 'once its warm-up ended']) {
    await host.execute('location.reload();');
    await host.waitForPage();
    await until('the library', () => host.execute("return document.querySelector('.app-library .book-card .book-open') !== null;"));
    if (moment === 'while its warm-up draws') {
      book = await until('the warm-up of the top book', async () => (await host.execute(warmUp)).underWay);
    } else {
      const limit = residentNow(hostWebProcesses()) + stoppedGrowth;
      await withinMemory(
        hostWebProcesses,
        limit,
        until('the warm-up ended', async () => {
          const now = await host.execute(warmUp);
          return now.skipped.includes(book) || now.underWay === null;
        }),
      );
    }
    await patternWithinGrowth(
      `the pattern page drawn or stopped, ${moment}`,
      () => nextPageDrawn(`the next page drawn, ${moment}`),
      () => host.press('.book-card .book-open'),
    );
    await backToThePatternAndHome();
  }
});
