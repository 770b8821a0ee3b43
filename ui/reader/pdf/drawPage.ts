// Drawing one page off-screen: the canvas picture and the text layer that
// lies over it for selection. Nothing reaches the screen until both are
// complete, so the previous page stays in view meanwhile.
import { TextLayer } from 'pdfjs-dist';
import type { PDFDocumentProxy } from 'pdfjs-dist';
import type { RenderScope } from '../common/renderScope';
import { preparePageFonts } from './fallbackFonts';
import { useFallbackFontLists } from './fontLists';
import { canvasSize, pagePixelRatio, pageScale, type Size } from './pageScale';

export interface PageLayout {
  view: Size;
  zoom: number;
  /** False for a page of the continuous list, which fits the width only. */
  fitHeight: boolean;
}

export interface DrawnPage {
  canvas: HTMLCanvasElement;
  textLayer: HTMLDivElement;
  /** CSS pixels. */
  size: Size;
}

/** Null when the scope was cancelled on the way. */
export async function drawPage(
  document: PDFDocumentProxy,
  pageNumber: number,
  layout: PageLayout,
  scope: RenderScope,
): Promise<DrawnPage | null> {
  const page = await document.getPage(pageNumber);
  if (!scope.isActive()) return null;
  // The canvas draws with the fallback faces at hand and would not wait for
  // one still on its way, so the text's faces come first.
  const content = await preparePageFonts(page);
  if (!scope.isActive()) return null;

  const natural = page.getViewport({ scale: 1 });
  const scale = pageScale(natural, layout.view, layout.zoom, layout.fitHeight);
  const viewport = page.getViewport({ scale });
  const size = { width: viewport.width, height: viewport.height };
  const ratio = pagePixelRatio(size, globalThis.devicePixelRatio);
  const pixels = canvasSize(size, ratio);

  const canvas = window.document.createElement('canvas');
  canvas.width = pixels.width;
  canvas.height = pixels.height;
  canvas.style.width = `${size.width}px`;
  canvas.style.height = `${size.height}px`;
  const textLayer = window.document.createElement('div');
  textLayer.className = 'textLayer';
  textLayer.style.width = `${size.width}px`;
  textLayer.style.height = `${size.height}px`;
  textLayer.style.setProperty('--scale-factor', String(scale));
  textLayer.style.setProperty('--total-scale-factor', String(scale));

  // Kept off the GPU, as the engine keeps its own canvases unless asked: here
  // the GPU is often a software GL, slow at glyphs, and the picture is copied
  // out again at once.
  const context = canvas.getContext('2d', { alpha: false, willReadFrequently: true });
  if (!context) throw new Error('Canvas is unavailable');
  // A new canvas is clear already, and the engine paints the page's white first.
  useFallbackFontLists(context);
  // Both at once: the worker reads the page's text while this thread paints.
  const drawing = scope.track(
    page.render({ canvas: null, canvasContext: context, viewport, transform: [ratio, 0, 0, ratio, 0, 0] }),
  );
  const text = scope.track(
    new TextLayer({ textContentSource: content, container: textLayer, viewport }),
  );
  const [drawn, laid] = await Promise.allSettled([drawing.promise, text.render()]);
  if (!scope.isActive()) return null;
  if (drawn.status === 'rejected') throw drawn.reason;
  if (laid.status === 'rejected') throw laid.reason;
  return { canvas, textLayer, size };
}

/** Shows a drawn page in the page's visible canvas and text layer, at once. */
export function showDrawnPage(drawn: DrawnPage, canvas: HTMLCanvasElement, textLayer: HTMLElement): void {
  canvas.width = drawn.canvas.width;
  canvas.height = drawn.canvas.height;
  canvas.style.width = drawn.canvas.style.width;
  canvas.style.height = drawn.canvas.style.height;
  canvas.getContext('2d', { alpha: false, willReadFrequently: true })?.drawImage(drawn.canvas, 0, 0);
  releaseCanvas(drawn.canvas);
  textLayer.setAttribute('style', drawn.textLayer.getAttribute('style') ?? '');
  textLayer.setAttribute('data-main-rotation', drawn.textLayer.getAttribute('data-main-rotation') ?? '0');
  textLayer.replaceChildren(...drawn.textLayer.childNodes);
}

/** Gives a canvas's pixels back now rather than whenever it is collected. */
export function releaseCanvas(canvas: HTMLCanvasElement): void {
  canvas.width = 0;
  canvas.height = 0;
}

/** Frees what the engine holds for a page; a render still running frees it when it ends. */
export function releasePage(document: PDFDocumentProxy, pageNumber: number): void {
  document.getPage(pageNumber).then(
    (page) => page.cleanup(),
    () => undefined,
  );
}
