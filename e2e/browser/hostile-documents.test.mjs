// Documents made to exhaust memory, imported into the built browser
// interface in Chromium as a reader picks a file: each opens or is refused
// with a message, while the page's process (read from /proc) stays far below
// the gigabytes they used to take, and the page answers afterwards. Each
// document gets a browser of its own, so each peak is its own.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { hostileDocuments, hostileLine, nextPageLine, readerOutcome, selfTilingPdf } from '../fixtures/hostile-documents.mjs';
import { chromiumRenderers, endProcesses, peakResident, withinMemory } from '../fixtures/process-memory.mjs';
import { launchWithPage, openEmptyLibrary, pickFile } from './library-page.mjs';
import { serveFolder } from './static-server.mjs';

const dist = process.env.TERVALON_UI_DIST ?? fileURLToPath(new URL('../../ui/dist', import.meta.url));
// The interface itself holds a few hundred MiB; the documents took 3 to 9 GiB.
const memoryLimit = 1.5 * 2 ** 30;

let site;
before(async () => {
  site = await serveFolder(dist);
});
after(async () => {
  await site?.close();
});

for (const [what, name, make, expected] of hostileDocuments) {
  test(`${what} opens or is refused with a message, within bounded memory`, async () => {
    const { browser, page } = await launchWithPage({ viewport: { width: 1280, height: 800 } });
    let answered = false;
    try {
      await openEmptyLibrary(page, site.origin);
      await pickFile(page, name, make());
      // Whichever comes first: the book's text, the reader's alert, or a failed import.
      const settled = page.waitForFunction(readerOutcome, hostileLine);
      const outcome = await (await withinMemory(chromiumRenderers, memoryLimit, settled)).jsonValue();
      if (expected.text) assert.ok(outcome.text.includes(expected.text), `the book's text: ${JSON.stringify(outcome)}`);
      assert.equal(outcome.picture ?? null, expected.picture ?? null, 'the word of a picture left out');
      if (expected.alert) assert.equal(outcome.alert, expected.alert);
      if (expected.refusal) assert.ok(expected.refusal.includes(outcome.alert ?? outcome.undrawn), JSON.stringify(outcome));
      if (expected.notice) assert.equal(outcome.notice, expected.notice);
      assert.equal(await page.evaluate(() => document.querySelector('.app') !== null), true);
      answered = true;
      const peak = peakResident(chromiumRenderers());
      assert.ok(peak < memoryLimit, `the page's process held ${Math.round(peak / 2 ** 20)} MiB`);
    } finally {
      // A page still busy with the document would keep the browser from closing.
      if (!answered) endProcesses(chromiumRenderers());
      await browser.close();
    }
  });
}

test('a tiling pattern that paints itself is drawn, and the next page reads on', async () => {
  const { browser, page } = await launchWithPage({ viewport: { width: 1280, height: 800 } });
  let answered = false;
  try {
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
    assert.equal(await (await withinMemory(chromiumRenderers, memoryLimit, shown)).jsonValue(), 'drawn');
    await page.click('.reader-toolbar button[aria-label="Next page"]');
    const next = page.waitForFunction(
      (line) => [...document.querySelectorAll('.pdf-page:not(.is-undrawn) .textLayer')].some((layer) => layer.textContent.includes(line)),
      nextPageLine,
      { timeout: 120_000 },
    );
    await withinMemory(chromiumRenderers, memoryLimit, next);
    answered = true;
    const peak = peakResident(chromiumRenderers());
    assert.ok(peak < memoryLimit, `the page's process held ${Math.round(peak / 2 ** 20)} MiB`);
  } finally {
    if (!answered) endProcesses(chromiumRenderers());
    await browser.close();
  }
});
