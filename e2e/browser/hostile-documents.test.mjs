// Documents made to exhaust memory, imported into the built browser
// interface in Chromium as a reader picks a file: each opens or is refused
// with a message, while the page's process (read from /proc) stays far below
// the gigabytes they used to take, and the page answers afterwards. Each
// document gets a profile of its own, whose page processes are new, so each
// peak is its own; one browser holds them all.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { readdirSync, readFileSync } from 'node:fs';
import http from 'node:http';
import { pipeline } from 'node:stream';
import { createBrotliDecompress } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { boundEngineFile } from '../../ui/scripts/boundedPdfEngine.mjs';
import {
  brotliImagePdf,
  brotliPictureBox,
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

// Runs in the page: gives it `colourOnFirstPage(task, x, y)`, the colour at
// (`x`, `y`) of the first page of an engine's loading `task`, drawn at scale 1,
// and `colourWithin90s`, the same within a bound, the task ended after.
function pageDrawing() {
  window.colourOnFirstPage = async (task, x, y) => {
    const page = await (await task.promise).getPage(1);
    const viewport = page.getViewport({ scale: 1 });
    const canvas = document.createElement('canvas');
    canvas.width = viewport.width;
    canvas.height = viewport.height;
    const context = canvas.getContext('2d');
    await page.render({ canvas, canvasContext: context, viewport }).promise;
    return [...context.getImageData(x, y, 1, 1).data];
  };
  // An engine that loses a piece or a worker's word waits for ever: the colour, or the bound named.
  window.colourWithin90s = async (task, x, y) => {
    const late = new Promise((resolve) => setTimeout(() => resolve('not drawn within 90 s'), 90_000));
    try {
      return await Promise.race([window.colourOnFirstPage(task, x, y), late]);
    } finally {
      await task.destroy();
    }
  };
}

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
  const centre = await window.colourWithin90s(task, 100, 100);
  return { asked, heardMidway, centre };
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
    await page.evaluate(pageDrawing);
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

/**
 * A site for a check of the engine by itself, under one origin (the browser
 * keeps a page from reaching another loopback address): an empty page, the
 * engine's page code (`engine`), its worker (`worker`), and a stand-in for a
 * platform whose decompressor takes Brotli, which neither Chromium's nor
 * WebKitGTK's here does: `brotli` decodes what it is sent with Node's Brotli,
 * a piece at a time, and stops when its reader goes. Counts the decoded bytes
 * it handed on.
 */
async function engineCheckSite({ engine, worker }) {
  let handedOn = 0;
  const files = {
    '/engine-check.html': ['text/html', '<!doctype html><title>engine</title>'],
    '/engine.mjs': ['text/javascript', engine],
    '/worker.mjs': ['text/javascript', worker],
  };
  const server = http.createServer((request, response) => {
    const file = files[request.url];
    if (request.method === 'GET' && file) return response.writeHead(200, { 'Content-Type': file[0] }).end(file[1]);
    if (request.method !== 'POST' || request.url !== '/brotli') return response.writeHead(404).end();
    response.writeHead(200, { 'Content-Type': 'application/octet-stream' });
    const decoding = createBrotliDecompress();
    decoding.on('data', (piece) => (handedOn += piece.length));
    pipeline(request, decoding, response, () => {});
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    handedOn: () => handedOn,
    close: () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}

// Runs in the engine's worker, before the engine: the platform's decompressor,
// taking Brotli through the check site's `/brotli` (at `origin`: a worker
// made from a blob has no address to resolve a path against).
const brotliPlatform = (origin) => `const Platform = globalThis.DecompressionStream;
globalThis.DecompressionStream = function DecompressionStream(format) {
  if (format !== 'brotli') return new Platform(format);
  const compressed = [];
  let whole;
  const written = new Promise((resolve) => (whole = resolve));
  let source;
  return {
    writable: new WritableStream({ write: (piece) => void compressed.push(piece.slice()), close: () => whole(new Blob(compressed)) }),
    readable: new ReadableStream({
      async pull(controller) {
        source ??= (await fetch(${JSON.stringify(`${origin}/brotli`)}, { method: 'POST', body: await written })).body.getReader();
        const { done, value } = await source.read();
        if (done) controller.close();
        else controller.enqueue(value);
      },
      cancel: (reason) => source?.cancel(reason),
    }),
  };
};
`;

// Runs in the check site's page: draws the first page of `pdf` with the
// site's engine, its worker run after the script `before`, and answers the
// colour at (`x`, `y`) of the page drawn at scale 1, or why there is none.
async function drawnWithWorker({ pdf, before, x, y }) {
  const pdfjs = await import('/engine.mjs');
  const script = `${before}\nawait import(${JSON.stringify(new URL('/worker.mjs', location.href).href)});\n`;
  // The engine's own way in, which waits for the worker to say it is ready.
  pdfjs.GlobalWorkerOptions.workerSrc = URL.createObjectURL(new Blob([script], { type: 'text/javascript' }));
  return window.colourWithin90s(pdfjs.getDocument({ data: new Uint8Array(pdf) }), x, y);
}

test("a picture whose Brotli stream decodes past the bound is drawn from the bytes it needs, where the platform's decompressor takes Brotli", async () => {
  const display = fileURLToPath(new URL('../../ui/node_modules/pdfjs-dist/build/pdf.mjs', import.meta.url));
  const worker = readdirSync(`${dist}/assets`).find((name) => /^pdf\.worker\.min-.*\.mjs$/.test(name));
  assert.ok(worker, 'the build holds no worker of the engine');
  const check = await engineCheckSite({
    engine: boundEngineFile(display, readFileSync(display, 'utf8')),
    // The worker byte for byte as the build emits it.
    worker: readFileSync(`${dist}/assets/${worker}`),
  });
  try {
    await withOwnPage(async (page) => {
      await page.goto(`${check.origin}/engine-check.html`);
      await page.evaluate(pageDrawing);
      const { left, top, right, bottom } = brotliPictureBox;
      const centre = await page.evaluate(drawnWithWorker, {
        pdf: [...brotliImagePdf()],
        before: brotliPlatform(check.origin),
        x: Math.round(((left + right) / 2) * 612),
        y: Math.round(((top + bottom) / 2) * 792),
      });
      assert.deepEqual(centre, [0, 0, 0, 255], 'the black picture is drawn');
      // The picture's 10,000 bytes and the pieces in flight, not the stream's 300 MiB.
      assert.ok(check.handedOn() < 16 * 2 ** 20, `the decompressor handed on ${check.handedOn()} bytes`);
    });
  } finally {
    await check.close();
  }
});
