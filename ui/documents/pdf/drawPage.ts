// Drawing one page off-screen: the canvas picture and the text layer that
// lies over it for selection. Nothing reaches the screen until both are
// complete, so the previous page stays in view meanwhile.
import { setLayerDimensions } from 'pdfjs-dist';
import type { PDFDocumentProxy } from 'pdfjs-dist';
import type { RenderScope } from '../renderScope';
import { preparePageFonts } from './fallbackFonts';
import { useFallbackFontLists } from './fontLists';
import { pageCanvases, releaseCanvas } from './canvasPool';
import { PageStopped, underBackstop } from './pageBackstop';
import { canvasSize, pagePixelRatio, pageScale, type Size } from './pageScale';
import { listenForPictureLeftOut } from './pictureLeftOut';
import { lineHeightFaces } from './lineHeightFaces';
import { canvasTextMeasure, loadedFaces, textLayerMarkup } from './textLayerMarkup';

export interface PageLayout {
  view: Size;
  zoom: number;
  /** False for a page of the continuous list, which fits the width only. */
  fitHeight: boolean;
}

export interface DrawnPage {
  canvas: HTMLCanvasElement;
  /** The text layer's own box and styles, and its spans as markup. */
  textLayer: { style: string; rotation: string; markup: string };
  /** CSS pixels. */
  size: Size;
  /** The engine left out a picture of the page for its size: blank where it stands. */
  pictureLeftOut: boolean;
}

/**
 * Null when the scope was cancelled on the way. `readText` gives the page's
 * text; by default once the fallback faces it needs have loaded. Fails with
 * `PageStopped` past the document's backstop; `readersWord`: the reader asked
 * for the page again.
 */
export async function drawPage(
  document: PDFDocumentProxy,
  pageNumber: number,
  layout: PageLayout,
  scope: RenderScope,
  readText: typeof preparePageFonts = preparePageFonts,
  { readersWord = false }: { readersWord?: boolean } = {},
): Promise<DrawnPage | null> {
  try {
    return await underBackstop(document, () => drawWhole(document, pageNumber, layout, scope, readText), { readersWord });
  } catch (error) {
    if (error instanceof PageStopped) scope.cancel();
    throw error;
  }
}

async function drawWhole(
  document: PDFDocumentProxy,
  pageNumber: number,
  layout: PageLayout,
  scope: RenderScope,
  readText: typeof preparePageFonts,
): Promise<DrawnPage | null> {
  askedPages(document).add(pageNumber);
  const page = await document.getPage(pageNumber);
  if (!scope.isActive()) return null;
  // The canvas draws with the fallback faces at hand and would not wait for
  // one still on its way, so the text's faces come first.
  const content = await readText(page, scope);
  if (!scope.isActive()) return null;

  const natural = page.getViewport({ scale: 1 });
  const scale = pageScale(natural, layout.view, layout.zoom, layout.fitHeight);
  const viewport = page.getViewport({ scale });
  const size = { width: viewport.width, height: viewport.height };
  const ratio = pagePixelRatio(size, globalThis.devicePixelRatio);
  const pixels = canvasSize(size, ratio);

  const canvas = pageCanvases.take(pixels.width, pixels.height);
  const leftOut = listenForPictureLeftOut(canvas);
  try {
    canvas.style.width = `${size.width}px`;
    canvas.style.height = `${size.height}px`;
    const textLayer = window.document.createElement('div');
    textLayer.className = 'textLayer';
    textLayer.style.width = `${size.width}px`;
    textLayer.style.height = `${size.height}px`;
    textLayer.style.setProperty('--scale-factor', String(scale));
    textLayer.style.setProperty('--total-scale-factor', String(scale));

    // Kept off the GPU, as the engine keeps its own canvases unless asked: here
    // the GPU is often a software GL, slow at glyphs.
    const context = canvas.getContext('2d', { alpha: false, willReadFrequently: true });
    if (!context) throw new Error('Canvas is unavailable');
    // The engine paints the page's white over the whole canvas first.
    useFallbackFontLists(context);
    const task = page.render({ canvas: null, canvasContext: context, viewport, transform: [ratio, 0, 0, ratio, 0, 0] });
    const drawing = scope.track(task);
    const smallest = minFontSize();
    textLayer.style.setProperty('--min-font-size', String(smallest));
    setLayerDimensions(textLayer, viewport);
    await drawing.promise;
    // Once drawn: the engine loads the document's faces the page needs on the
    // way, and the layer measures and shows its text in them.
    const measure = canvasTextMeasure(content.lang);
    const lineFaces = await lineHeightFaces(page, measure);
    if (!scope.isActive()) {
      pageCanvases.giveBack(canvas);
      return null;
    }
    const markup = textLayerMarkup(content, viewport, measure, smallest, loadedFaces(), lineFaces);
    return {
      canvas,
      textLayer: {
        style: textLayer.getAttribute('style') ?? '',
        rotation: textLayer.getAttribute('data-main-rotation') ?? '0',
        markup,
      },
      size,
      pictureLeftOut: leftOut.heard(),
    };
  } catch (error) {
    pageCanvases.giveBack(canvas);
    throw error;
  } finally {
    leftOut.stop();
  }
}

/** The page's size in CSS pixels at `layout`, as `drawPage` would draw it. */
export async function pageSizeAt(document: PDFDocumentProxy, pageNumber: number, layout: PageLayout): Promise<Size> {
  const page = await document.getPage(pageNumber);
  const viewport = page.getViewport({ scale: pageScale(page.getViewport({ scale: 1 }), layout.view, layout.zoom, layout.fitHeight) });
  return { width: viewport.width, height: viewport.height };
}

/**
 * Shows a drawn page at once: its canvas takes the place of the one in
 * `holder` (which goes back to the pool) and its text replaces the text layer's.
 */
export function showDrawnPage(drawn: DrawnPage, holder: HTMLElement, textLayer: HTMLElement): void {
  const shown = shownCanvases(holder);
  holder.replaceChildren(drawn.canvas);
  for (const canvas of shown) pageCanvases.giveBack(canvas);
  textLayer.setAttribute('style', drawn.textLayer.style);
  textLayer.setAttribute('data-main-rotation', drawn.textLayer.rotation);
  // Parsed, not built: see textLayerMarkup.
  textLayer.innerHTML = drawn.textLayer.markup;
}

/** A drawing that came too late to be shown gives its canvas back. */
export function discardDrawnPage(drawn: DrawnPage): void {
  pageCanvases.giveBack(drawn.canvas);
}

/** A page drawn ahead, never to be shown: its canvas is emptied, not kept as a spare. */
export function freeDrawnPage(drawn: DrawnPage): void {
  drawn.canvas.remove();
  releaseCanvas(drawn.canvas);
}

/** Gives the page's shown canvas back to the pool, when the page goes or is emptied. */
export function clearShownPage(holder: HTMLElement): void {
  for (const canvas of shownCanvases(holder)) pageCanvases.giveBack(canvas);
}

function shownCanvases(holder: HTMLElement): HTMLCanvasElement[] {
  return [...holder.children].filter((child) => child instanceof HTMLCanvasElement);
}

let minimumFontSize: number | null = null;

/** The smallest font the browser shows, which the engine's text layer style sheet needs. */
function minFontSize(): number {
  if (minimumFontSize === null) {
    const probe = window.document.createElement('div');
    probe.style.cssText = 'opacity: 0; line-height: 1; font-size: 1px; position: absolute';
    probe.textContent = 'X';
    window.document.body.append(probe);
    minimumFontSize = probe.getBoundingClientRect().height;
    probe.remove();
  }
  return minimumFontSize;
}

// The pages each document was asked to draw. Only those have anything to free:
// asking the engine for any other page to free it would have its worker load
// the page first, as it did for every page a fling carried through the list.
const asked = new WeakMap<PDFDocumentProxy, Set<number>>();

function askedPages(document: PDFDocumentProxy): Set<number> {
  let pages = asked.get(document);
  if (!pages) asked.set(document, (pages = new Set()));
  return pages;
}

/** Frees what the engine holds for a page; a render still running frees it when it ends. */
export function releasePage(document: PDFDocumentProxy, pageNumber: number): void {
  if (!asked.get(document)?.delete(pageNumber)) return;
  document.getPage(pageNumber).then(
    (page) => page.cleanup(),
    () => undefined,
  );
}
