// What the reader tests of the browser build and of the host share: excerpts
// placed where a phrase of a document really is, found with the PDF engine
// in Node; and the page-side step that writes a book with its excerpts, and
// the document's bytes, through the real store.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { isDeepStrictEqual } from 'node:util';

const uiPackage = fileURLToPath(new URL('../../ui/package.json', import.meta.url));

export { readerBundleModules } from '../prepared.mjs';

/**
 * A document's bytes as the page-side writer takes them (Base64 text): the
 * app's page fetches from no loopback server of a test, so the bytes travel
 * with the call.
 */
export function documentData(path) {
  return readFileSync(path).toString('base64');
}

let engine;
async function pdfEngine() {
  const require = createRequire(uiPackage);
  // The builtins the engine counts on that this Node may lack, first.
  engine ??= import('../../ui/testing/engineBuiltins.mjs').then(() => import(require.resolve('pdfjs-dist/legacy/build/pdf.mjs')));
  return engine;
}

/**
 * The locator of the first text run on the page that holds `phrase`: its box
 * as fractions of the page, as the reader's own excerpts record it.
 */
export async function excerptAt(file, pageNumber, phrase) {
  const { getDocument } = await pdfEngine();
  const task = getDocument({ data: new Uint8Array(readFileSync(file)), verbosity: 0 });
  const pdf = await task.promise;
  try {
    const page = await pdf.getPage(pageNumber);
    const viewport = page.getViewport({ scale: 1 });
    const { items } = await page.getTextContent();
    const run = items.find((item) => 'str' in item && item.str.includes(phrase));
    if (!run) throw new Error(`no "${phrase}" on page ${pageNumber} of ${file}`);
    const [, , , , x, y] = run.transform;
    const [x1, y1] = viewport.convertToViewportPoint(x, y);
    const [x2, y2] = viewport.convertToViewportPoint(x + run.width, y + run.height);
    const rect = {
      x: Math.min(x1, x2) / viewport.width,
      y: Math.min(y1, y2) / viewport.height,
      width: Math.abs(x2 - x1) / viewport.width,
      height: Math.abs(y2 - y1) / viewport.height,
    };
    return { quote: run.str, locator: { kind: 'pdf', page: pageNumber, rects: [rect] } };
  } finally {
    await task.destroy();
  }
}

/** A library book and its map: the main root and one card per excerpt. */
export function readerBook(id, title, excerpts = [], extra = {}) {
  const time = 1_700_000_000_000;
  const book = {
    id,
    title,
    filename: `${title}.pdf`,
    format: 'pdf',
    cover: '',
    sha256: id.replace(/-/g, '').padEnd(64, '0'),
    size: 0,
    createdAt: time,
    updatedAt: time,
    ...extra,
  };
  // A node's id is unique in the whole library, and the books of one test
  // differ only in their last digits: a node id keeps all of them.
  const nodeId = (tag) => `${tag.padStart(8, '0')}${id.slice(8)}`;
  const root = { id: nodeId('ff'), bookId: id, parentId: null, order: 0, title, createdAt: time, updatedAt: time };
  const cards = excerpts.map((excerpt, order) => ({
    id: nodeId(String(order + 10)),
    bookId: id,
    parentId: root.id,
    order,
    title: excerpt.quote,
    quote: excerpt.quote,
    locator: excerpt.locator,
    color: excerpt.color ?? 'yellow',
    createdAt: time,
    updatedAt: time,
  }));
  return { book, nodes: [root, ...cards] };
}

/** Runs in the page: commits the book, its document's bytes (Base64) and its map. */
export async function writeReaderBook({ book, nodes, data }) {
  const bytes = Uint8Array.from(atob(data), (char) => char.charCodeAt(0)).buffer;
  await window.tervalonReaderStore.commitNewBook({ ...book, size: bytes.byteLength, bytes }, nodes);
}

/** Runs in the page: the stored book's reading position. */
export async function storedPosition(bookId) {
  const book = await window.tervalonReaderStore.getBook(bookId);
  return { position: book?.position ?? null, progress: book?.progress ?? null };
}

/**
 * Checks that `read()` (a `storedPosition` run in the page) comes to `want`: the
 * save lands a moment after the page shows its new number.
 */
export async function positionSaved(read, want, timeoutMs = 60_000) {
  let seen;
  for (const deadline = Date.now() + timeoutMs; ; ) {
    seen = await read();
    if (isDeepStrictEqual(seen, want) || Date.now() > deadline) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.deepEqual(seen, want);
}

/**
 * Runs in the page before a book opens: for every glyph of Han text that a
 * canvas draws from then on, notes the CJK fallback family of its font list
 * and whether that face had loaded when the glyph was drawn. A face that was
 * still on its way leaves the glyph to whatever the system has, or to nothing.
 */
export function watchHanDrawing() {
  if (window.tervalonHanDraws) return;
  const draws = (window.tervalonHanDraws = []);
  const plain = CanvasRenderingContext2D.prototype.fillText;
  CanvasRenderingContext2D.prototype.fillText = function fillText(text, ...rest) {
    if (/\p{Script=Han}/u.test(text)) {
      const family = /TervalonPDF-(?:sc|tc|jp|kr)/.exec(this.font)?.[0] ?? null;
      const loaded = [...document.fonts].some((face) => face.family.replace(/"/g, '') === family && face.status === 'loaded');
      draws.push({ family, loaded });
    }
    return plain.call(this, text, ...rest);
  };
}

/** Runs in the page: what watchHanDrawing saw. */
export function hanDrawing() {
  const draws = window.tervalonHanDraws ?? [];
  return {
    glyphs: draws.length,
    families: [...new Set(draws.map((draw) => draw.family))],
    withoutTheirFace: draws.filter((draw) => !draw.loaded).length,
  };
}

/** Runs in the page: the PDF fallback faces that were fetched or are on their way, in the order of the page's font set. */
export function fetchedFallbackFaces() {
  return [...document.fonts]
    .filter((face) => face.family.replace(/"/g, '').startsWith('TervalonPDF-') && face.status !== 'unloaded')
    .map((face) => face.family.replace(/"/g, ''));
}
