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
import { hostWebProcesses, peakResident, withinMemory } from '../fixtures/process-memory.mjs';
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
    assert.equal(outcome.picture ?? null, expected.picture ?? null, `${what}: the word of a picture left out`);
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

// Runs in the page: the words on a page shown as not drawn, and the text of the drawn pages.
const pagesShown = `return {
  undrawn: document.querySelector('.pdf-page.is-undrawn .pdf-page-undrawn')?.textContent ?? null,
  text: [...document.querySelectorAll('.pdf-page:not(.is-undrawn) .textLayer')].map((layer) => layer.textContent).join(' '),
};`;

/** Presses Next once, as a reader does, and waits until the page after the pattern page is drawn. */
async function nextPageDrawn(what) {
  await host.execute('document.querySelector(\'.reader-toolbar button[aria-label="Next page"]\').click();');
  return until(what, async () => (await host.execute(pagesShown)).text.includes(nextPageLine));
}

/** Turns back to the pattern page, so that the book is read there next, and returns to the library. */
async function backToThePatternAndHome() {
  await host.execute('document.querySelector(\'.reader-toolbar button[aria-label="Previous page"]\').click();');
  await until('the pattern page shown again', async () => (await host.execute(pagesShown)).text.includes(hostileLine));
  await returnHome();
}

/** Waits until the pattern page is drawn, with the web process within bounds, and says whether any page was marked instead. */
async function patternPageDrawn(what) {
  const shown = await withinMemory(
    hostWebProcesses,
    memoryLimit,
    until(what, async () => {
      const pages = await host.execute(pagesShown);
      return pages.text.includes(hostileLine) || pages.undrawn !== null ? pages : null;
    }),
  );
  assert.equal(shown.undrawn, null, `${what}: a page was marked as not drawn`);
}

test('a tiling pattern that paints itself is drawn, and the next page reads on', async () => {
  const mark = await pageMark();
  await addBook(chooser, [`pick ${path.join(library.shelf, 'self-tiling.pdf')}`]);
  await patternPageDrawn('the pattern page drawn');
  await withinMemory(hostWebProcesses, memoryLimit, nextPageDrawn('the next page drawn'));
  const peak = peakResident(hostWebProcesses());
  assert.ok(peak < memoryLimit, `the web process held ${Math.round(peak / 2 ** 20)} MiB`);
  await backToThePatternAndHome();
  assert.equal(await pageMark(), mark, 'the page was never loaded again');
});

test("the library's top book, the pattern book, opens drawn after the page loads again and its warm-up draws it ahead", async () => {
  await host.execute('location.reload();');
  await host.waitForPage();
  await until('the library', () => host.execute("return document.querySelector('.app-library .book-card .book-open') !== null;"));
  await host.press('.book-card .book-open');
  await patternPageDrawn('the pattern page drawn after a reload');
  await withinMemory(hostWebProcesses, memoryLimit, nextPageDrawn('the next page drawn after a reload'));
  await backToThePatternAndHome();
});
