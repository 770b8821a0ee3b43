// Documents made to exhaust memory, imported into the built browser
// interface in Chromium as a reader picks a file: each opens or is refused
// with a message, while the page's process (read from /proc) stays far below
// the gigabytes they used to take, and the page answers afterwards. Each
// document gets a profile of its own, whose page processes are new, so each
// peak is its own; one browser holds them all.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { boundEngineFile } from '../../ui/scripts/boundedPdfEngine.mjs';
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

// Runs in the page: a document of one page whose content stream carries
// `padding` bytes of comment lines before a blue square, read by the engine
// through a range transport that hands each range on in pieces of `piece`
// bytes. Halfway through the longest range it waits (within a bound) for the
// worker to report the pieces so far as taken into its document. Answers the
// lengths asked, whether that word came, and the colour amid the square.
async function readInPieces({ padding, piece, engine, worker }) {
  const pdfjs = await import(engine);
  pdfjs.GlobalWorkerOptions.workerSrc = worker;
  const parts = ['%PDF-1.4\n'];
  let at = parts[0].length;
  const offsets = [];
  const object = (body) => {
    offsets.push(at);
    const text = `${offsets.length} 0 obj\n${body}\nendobj\n`;
    parts.push(text);
    at += text.length;
  };
  object('<< /Type /Catalog /Pages 2 0 R >>');
  object('<< /Type /Pages /Kids [3 0 R] /Count 1 >>');
  object('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>');
  const line = `%${'x'.repeat(1022)}\n`;
  const content = `${line.repeat(padding / line.length)}0 0 1 rg 50 50 100 100 re f\n`;
  object(`<< /Length ${content.length} >>\nstream\n${content}endstream`);
  parts.push(`xref\n0 5\n0000000000 65535 f \n${offsets.map((offset) => `${String(offset).padStart(10, '0')} 00000 n \n`).join('')}`);
  parts.push(`trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n${at}\n%%EOF\n`);
  const bytes = new TextEncoder().encode(parts.join(''));

  const asked = [];
  let loaded = 0;
  const progressWaits = [];
  const heard = (atLeast) =>
    new Promise((resolve) => {
      progressWaits.push({ atLeast, resolve });
      setTimeout(() => resolve(false), 30_000);
      onProgress({ loaded });
    });
  const onProgress = (progress) => {
    loaded = progress.loaded;
    for (const wait of progressWaits.filter((wait) => loaded >= wait.atLeast)) wait.resolve(true);
  };
  let heardMidway = null;
  class Pieces extends pdfjs.PDFDataRangeTransport {
    requestDataRange(begin, end) {
      asked.push(end - begin);
      // Answered later, as a read is: the engine makes its reader of the range after asking.
      void (async () => {
        await null;
        const midway = end - begin > 2 * piece ? begin + Math.floor((end - begin) / piece / 2) * piece : -1;
        const before = loaded;
        for (let from = begin; from < end; from += piece) {
          if (from === midway) heardMidway = await heard(before + (midway - begin));
          // Each piece under the range's own beginning, as the page's side takes them.
          this.onDataRange(begin, bytes.slice(from, Math.min(end, from + piece)));
        }
      })();
    }
  }
  const task = pdfjs.getDocument({ range: new Pieces(bytes.length, null), disableAutoFetch: true, disableStream: true });
  task.onProgress = onProgress;
  const draw = async () => {
    const page = await (await task.promise).getPage(1);
    const viewport = page.getViewport({ scale: 1 });
    const canvas = document.createElement('canvas');
    canvas.width = viewport.width;
    canvas.height = viewport.height;
    const context = canvas.getContext('2d');
    await page.render({ canvas, canvasContext: context, viewport }).promise;
    return [...context.getImageData(100, 100, 1, 1).data];
  };
  // An engine that loses a piece waits for it for ever.
  const late = new Promise((resolve) => setTimeout(() => resolve('not drawn within 90 s'), 90_000));
  try {
    const centre = await Promise.race([draw(), late]);
    return { asked, heardMidway, centre };
  } finally {
    await task.destroy();
  }
}

test("a page whose content is one range of 24 MiB reaches the engine's document piece by piece as the pieces come, and is drawn", async () => {
  const display = fileURLToPath(new URL('../../ui/node_modules/pdfjs-dist/build/pdf.mjs', import.meta.url));
  // The worker as the build emits it; the page's code as the build bundles it.
  const worker = readdirSync(`${dist}/assets`).find((name) => /^pdf\.worker\.min-.*\.mjs$/.test(name));
  assert.ok(worker, 'the build holds no worker of the engine');
  await withOwnPage(async (page) => {
    await page.route(`${site.origin}/engine-as-built.mjs`, (route) =>
      route.fulfill({ contentType: 'text/javascript', body: boundEngineFile(display, readFileSync(display, 'utf8')) }),
    );
    await page.route(`${site.origin}/engine-check.html`, (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>engine</title>' }));
    await page.goto(`${site.origin}/engine-check.html`);
    const piece = 1024 * 1024;
    const outcome = await page.evaluate(readInPieces, {
      padding: 24 * piece,
      piece,
      engine: `${site.origin}/engine-as-built.mjs`,
      worker: `${site.origin}/assets/${worker}`,
    });
    assert.ok(Math.max(...outcome.asked) > 16 * piece, `the engine asked for ${JSON.stringify(outcome.asked)}`);
    assert.equal(outcome.heardMidway, true, "the worker took the range's first half in before its second came");
    assert.deepEqual(outcome.centre, [0, 0, 255, 255], 'the square after the padding is drawn');
  });
});
