// A book left open in the real host costs nothing: turned on to a chapter of
// many pages, a right-to-left EPUB (pandoc's Arabic handbook) and a
// left-to-right one keep their chapter frame's width, and the web process
// stays idle for ten seconds. Once a page is drawn, nothing says the book is
// still opening, neither at its first open nor when it is opened again at the
// place read last.
import assert from 'node:assert/strict';
import { copyFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { bookFrameState, bookPageLaidOut } from '../fixtures/epub-page.mjs';
import { epubWaits } from '../fixtures/epub-waits.mjs';
import { coreShare } from '../fixtures/process-cpu.mjs';
import { hostWebProcesses } from '../fixtures/process-memory.mjs';
import { until } from './harness.mjs';
import { libraryHost } from './library-flows.mjs';

// A page at rest wakes for little more than a caret or a poll; an engine that
// lays its chapter out again and again keeps most of a core busy.
const restingShare = 0.1;
const restSeconds = 10;

let host;
let chooser;
const library = libraryHost('rest', (started) => {
  ({ host, chooser } = started);
  for (const name of ['handbook-arabic.epub', 'debian-reference.epub']) copyFileSync(started.documents.path(name), path.join(library.shelf, name));
});

const run = (fn, ...args) => host.execute(`return (${fn})(...arguments);`, args);
const shows = (selector) => host.execute('return !!document.querySelector(arguments[0]);', [selector]);
const { pageLaidOut, turnPage } = epubWaits({
  run,
  until,
  laidOut: () => host.executeAsync(`(${bookPageLaidOut})().then(arguments[0]);`),
});

/** The width of every chapter frame in the stage. */
const frameWidths = () => host.execute("return [...document.querySelectorAll('.epub-stage iframe')].map((frame) => frame.offsetWidth);");
const stageWidth = () => host.execute("return document.querySelector('.epub-stage').clientWidth;");

async function addBook(name) {
  chooser.answer([`pick ${path.join(library.shelf, name)}`]);
  const seen = chooser.reports().length;
  await host.press('.sidebar-nav button[aria-label="Add book"]');
  await chooser.nextReport(seen);
  await until(`the reader of ${name}`, () => shows('.epub-region-overlay'), 120_000);
}

async function returnHome() {
  await host.press('.map-floating-toolbar button[aria-label="Return home"]');
  await until('the library', () => shows('.app-library'));
}

for (const { name, direction } of [
  { name: 'handbook-arabic.epub', direction: 'rtl' },
  { name: 'debian-reference.epub', direction: 'ltr' },
]) {
  test(`a ${direction} book left open after a page turn keeps its frame and its web process idle`, async () => {
    await addBook(name);
    await pageLaidOut('the first page laid out');
    await until('the opening notice gone from the drawn page', async () => !(await shows('.reader-loading')));
    assert.equal((await run(bookFrameState)).direction, direction);
    // Pandoc's first sections are a title and a heading: the rest needs a chapter of many pages.
    for (let turn = 0; Math.max(...(await frameWidths())) < 3 * (await stageWidth()); turn += 1) {
      assert.ok(turn < 6, 'no chapter of many pages in the first sections');
      await turnPage(() => host.press('.reader-toolbar button[aria-label="Next page"]'));
    }
    const before = await frameWidths();
    const share = await coreShare(hostWebProcesses, restSeconds);
    const after = await frameWidths();
    assert.deepEqual(after, before, `the chapter frame's width moved at rest: ${before} → ${after} px`);
    assert.ok(share < restingShare, `the web process used ${(share * 100).toFixed(0)} % of a core at rest`);
    assert.equal(await shows('.reader-loading'), false);
    await returnHome();
    // Opened again, at the place read last.
    await host.execute(
      `[...document.querySelectorAll('.book-card')].find((card) => card.textContent.includes(arguments[0])).querySelector('.book-open').click();`,
      [name.replace('.epub', '')],
    );
    await until('the reopened reader', () => shows('.epub-region-overlay'));
    await pageLaidOut('the reopened page laid out');
    await until('the opening notice gone from the reopened page', async () => !(await shows('.reader-loading')), 20_000);
    await returnHome();
  });
}
