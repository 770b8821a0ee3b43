// The picture of a PDF note that captured an area instead of text: its page
// drawn at twice its size, as the reader caps its own canvases, and the area
// cut out. A page of absurd size is drawn smaller rather than exhausting memory.
import type { PDFPageProxy } from 'pdfjs-dist';
import type { PdfLocator } from '../../store/types';
import { preparePageFonts, useFallbackFontLists, pagePixelRatio } from '../../documents/drawPdfPage';

type PageRect = PdfLocator['rects'][number];

const captureScale = 2;

export interface CaptureBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The area's pixels on the page canvas, kept inside the canvas. */
export function captureBox(rect: PageRect, canvas: { width: number; height: number }): CaptureBox | undefined {
  const x = Math.max(0, Math.min(canvas.width, rect.x * canvas.width));
  const y = Math.max(0, Math.min(canvas.height, rect.y * canvas.height));
  const width = Math.min(Math.ceil(rect.width * canvas.width), Math.ceil(canvas.width - x));
  const height = Math.min(Math.ceil(rect.height * canvas.height), Math.ceil(canvas.height - y));
  return width > 0 && height > 0 ? { x, y, width, height } : undefined;
}

function unavailable(): Error {
  return new Error('Image excerpt rendering unavailable');
}

function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const context = canvas.getContext('2d');
  if (!context) throw unavailable();
  return context;
}

function release(canvas: HTMLCanvasElement): void {
  canvas.width = 0;
  canvas.height = 0;
}

/** A PNG data URL of the rect; undefined when the rect lies outside the page. */
export async function captureArea(page: PDFPageProxy, rect: PageRect): Promise<string | undefined> {
  await preparePageFonts(page);
  const natural = page.getViewport({ scale: 1 });
  const scale = pagePixelRatio(natural, captureScale);
  const viewport = page.getViewport({ scale });
  const pageCanvas = document.createElement('canvas');
  const areaCanvas = document.createElement('canvas');
  try {
    pageCanvas.width = Math.ceil(viewport.width);
    pageCanvas.height = Math.ceil(viewport.height);
    const pageContext = context2d(pageCanvas);
    useFallbackFontLists(pageContext);
    await page.render({ canvas: null, canvasContext: pageContext, viewport }).promise;
    const box = captureBox(rect, pageCanvas);
    if (!box) return undefined;
    areaCanvas.width = box.width;
    areaCanvas.height = box.height;
    context2d(areaCanvas).drawImage(pageCanvas, box.x, box.y, box.width, box.height, 0, 0, box.width, box.height);
    return areaCanvas.toDataURL('image/png');
  } finally {
    release(pageCanvas);
    release(areaCanvas);
  }
}
