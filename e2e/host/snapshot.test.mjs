// WebDriver's screenshot (the engine's own snapshot of the web view, not the
// display's) answers in the painting mode the host picks by itself on this
// display, with the library at rest and with a book open in the reader, and
// holds what the page drew there. The suite's runner chooses a mode for every
// other host; this one gets none, so the host's own choice is what is tested.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { documentData, readerBook, writeReaderBook } from '../browser/reader-sample.mjs';
import { pngPixels } from '../fixtures/png-pixels.mjs';
import { hostWebProcesses } from '../fixtures/process-memory.mjs';
import { preparedBundle, preparedDocuments } from '../prepared.mjs';
import { startHost, until } from './harness.mjs';

const paintingVariables = ['WEBKIT_DISABLE_COMPOSITING_MODE', 'WEBKIT_SKIA_ENABLE_CPU_RENDERING'];
const bookId = '00000000-0000-4000-8000-0000000019c1';
const title = 'Guide shown in a screenshot';

let host;
let storeScript;

/** The painting variables the web process started with: what the host chose. */
function paintingMode() {
  const [webProcess] = hostWebProcesses();
  const environment = readFileSync(`/proc/${webProcess}/environ`, 'utf8').split('\0');
  return Object.fromEntries(
    paintingVariables.map((name) => [name, environment.find((entry) => entry.startsWith(`${name}=`))?.slice(name.length + 1) ?? 'unset']),
  );
}

/** How many colours the screenshot holds inside the element under `selector`. */
async function coloursOver(selector) {
  const mode = JSON.stringify(paintingMode());
  await host.settle();
  // A snapshot that never comes would hold the test until the runner's end.
  const data = await host.request('GET', `${host.sessionRoute}/screenshot`, undefined, AbortSignal.timeout(60_000)).catch((error) => {
    throw new Error(`no screenshot in ${mode}: ${error.message}`);
  });
  const shot = pngPixels(Buffer.from(data, 'base64'));
  const view = await host.execute(
    `const box = document.querySelector(arguments[0]).getBoundingClientRect();
     return { scale: devicePixelRatio, width: innerWidth, height: innerHeight, box: [box.left, box.top, box.right, box.bottom] };`,
    [selector],
  );
  assert.deepEqual([shot.width, shot.height], [view.width * view.scale, view.height * view.scale], `the whole view in ${mode}`);
  const [left, top, right, bottom] = view.box.map((edge) => Math.round(edge * view.scale));
  const colours = new Set();
  for (let y = Math.max(top, 0); y < Math.min(bottom, shot.height); y += 1)
    for (let x = Math.max(left, 0); x < Math.min(right, shot.width); x += 1) colours.add(shot.pixel(x, y).join());
  return { mode, colours: colours.size };
}

before(async () => {
  const ownChoice = Object.fromEntries(paintingVariables.map((name) => [name, undefined]));
  [storeScript, host] = await Promise.all([preparedBundle('readerStore'), startHost({ env: ownChoice })]);
  await host.waitForPage();
  await until('the application', () => host.execute("return document.querySelector('.app') !== null;"));
  await host.runWithScript(storeScript, 'tervalonReaderStore', writeReaderBook, {
    ...readerBook(bookId, title),
    data: documentData(preparedDocuments().path('usrguide.pdf')),
  });
  await host.request('POST', `${host.sessionRoute}/refresh`, {});
  await host.waitForPage();
});

after(() => host?.stop());

test('the screenshot answers with what the page drew, in the library and in the reader', async () => {
  await until('the card of the book', () => host.execute("return document.querySelector('.book-card .book-open') !== null;"));
  const library = await coloursOver('.book-card');
  assert.ok(library.colours > 1, `the book's card is drawn in ${library.mode}`);

  await host.press('.book-card .book-open');
  await until('the first page drawn', () =>
    host.execute("return document.querySelector('#root .app-reading .pdf-page .textLayer span') !== null;"),
  120_000).catch(async (error) => {
    const mark = await host.execute("return document.querySelector('.pdf-page-undrawn')?.textContent ?? 'none';");
    throw new Error(`${error.message}; the page's not-drawn mark: ${mark}`);
  });
  const reader = await coloursOver('#root .app-reading .pdf-page canvas');
  assert.ok(reader.colours > 1, `the page is drawn in ${reader.mode}`);
});
