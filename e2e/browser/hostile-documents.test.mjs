// Documents made to exhaust memory, imported into the built browser
// interface in Chromium as a reader picks a file: each opens or is refused
// with a message, while the page's process (read from /proc) stays far below
// the gigabytes they used to take, and the page answers afterwards. Each
// document gets a profile of its own, whose page processes are new, so each
// peak is its own; one browser holds them all.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import {
  hostileDocuments,
  hostileLine,
  largeScanGroupPdf,
  largeScanPatternPdf,
  nextPageLine,
  readerOutcome,
  selfTilingPdf,
  shownWithoutPicture,
} from '../fixtures/hostile-documents.mjs';
import { chromiumRenderers, endProcesses, peakResident, withinMemory } from '../fixtures/process-memory.mjs';
import { launchSharedChromium } from './chromium.mjs';
import { openEmptyLibrary, pickFile, watchPage } from './library-page.mjs';
import { serveFolder } from './static-server.mjs';

const dist = process.env.TERVALON_UI_DIST ?? fileURLToPath(new URL('../../ui/dist', import.meta.url));
// The interface itself holds a few hundred MiB; the documents took 3 to 9 GiB.
const memoryLimit = 1.5 * 2 ** 30;

let site;
let chromium;
before(async () => {
  [site, chromium] = await Promise.all([serveFolder(dist), launchSharedChromium()]);
});
after(async () => {
  await chromium?.close();
  await site?.close();
});

/**
 * Runs `check` with a page of a fresh profile, given the page processes
 * started for it (those of the cases before, on their way out, are not its
 * own); a page left busy with its document is ended with them.
 */
async function withOwnPage(check) {
  const earlier = new Set(chromiumRenderers());
  const renderers = () => chromiumRenderers().filter((pid) => !earlier.has(pid));
  const context = await chromium.newContext({ viewport: { width: 1280, height: 800 } });
  let answered = false;
  try {
    const page = await watchPage(await context.newPage());
    await check(page, renderers);
    answered = true;
  } finally {
    // A page still busy with the document would keep its profile from closing.
    if (!answered) endProcesses(renderers());
    await context.close();
  }
}

/** The most the case's own page processes held at once, below the limit. */
function assertPeakWithin(renderers) {
  const own = renderers();
  assert.ok(own.length > 0, 'the page had no process of its own to read');
  const peak = peakResident(own);
  assert.ok(peak < memoryLimit, `the page's process held ${Math.round(peak / 2 ** 20)} MiB`);
}

// The engine draws these pictures on a canvas of its own for a while, not the
// page's: the word of the one left out still reaches the page.
const leftOutOffThePage = [
  ['a page scanned as one picture of 80 megapixels in a tiling pattern\'s cell', 'large-scan-pattern.pdf', largeScanPatternPdf, shownWithoutPicture],
  ['a page scanned as one picture of 80 megapixels in a knockout group', 'large-scan-group.pdf', largeScanGroupPdf, shownWithoutPicture],
];

for (const [what, name, make, expected] of [...hostileDocuments, ...leftOutOffThePage]) {
  test(`${what} opens or is refused with a message, within bounded memory`, async () => {
    await withOwnPage(async (page, renderers) => {
      await openEmptyLibrary(page, site.origin);
      await pickFile(page, name, make());
      // Whichever comes first: the book's text, the reader's alert, or a failed import.
      const settled = page.waitForFunction(readerOutcome, hostileLine);
      const outcome = await (await withinMemory(renderers, memoryLimit, settled)).jsonValue();
      if (expected.text) assert.ok(outcome.text.includes(expected.text), `the book's text: ${JSON.stringify(outcome)}`);
      assert.equal(outcome.picture ?? null, expected.picture ?? null, 'the word of a picture left out');
      if (expected.alert) assert.equal(outcome.alert, expected.alert);
      if (expected.refusal) assert.ok(expected.refusal.includes(outcome.alert ?? outcome.undrawn), JSON.stringify(outcome));
      if (expected.notice) assert.equal(outcome.notice, expected.notice);
      assert.equal(await page.evaluate(() => document.querySelector('.app') !== null), true);
      assertPeakWithin(renderers);
    });
  });
}

test('a tiling pattern that paints itself is drawn, and the next page reads on', async () => {
  await withOwnPage(async (page, renderers) => {
    await openEmptyLibrary(page, site.origin);
    await pickFile(page, 'self-tiling.pdf', selfTilingPdf());
    // The pattern page drawn with its line of text, or any page marked as not drawn.
    const shown = page.waitForFunction(
      (line) =>
        document.querySelector('.pdf-page.is-undrawn .pdf-page-undrawn')?.textContent ??
        ([...document.querySelectorAll('.pdf-page:not(.is-undrawn) .textLayer')].some((layer) => layer.textContent.includes(line)) ? 'drawn' : null),
      hostileLine,
      { timeout: 120_000 },
    );
    assert.equal(await (await withinMemory(renderers, memoryLimit, shown)).jsonValue(), 'drawn');
    await page.click('.reader-toolbar button[aria-label="Next page"]');
    const next = page.waitForFunction(
      (line) => [...document.querySelectorAll('.pdf-page:not(.is-undrawn) .textLayer')].some((layer) => layer.textContent.includes(line)),
      nextPageLine,
      { timeout: 120_000 },
    );
    await withinMemory(renderers, memoryLimit, next);
    assertPeakWithin(renderers);
  });
});
