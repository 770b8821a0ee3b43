// A small cover for every book: the first page of a PDF, or the cover image
// an EPUB names. A cover that cannot be made leaves the book without one.
import type { PDFDocumentProxy, PDFWorker } from 'pdfjs-dist';
import { isShowablePictureFile, pictureFileSize } from '../core/pictureSize';
import { translate } from '../l10n';
import { loadFallbackFacesFor, pageTextContent, textOfContent, underBackstop, useFallbackFontLists } from '../documents/drawPdfPage';
import { endPdfWorker, loadPdf } from '../documents/openPdf';
import type { BookFormat } from '../store/types';
import { createEpubBook } from './epubBooks';
import { checkLimits, coverTimeoutMs } from './importTimeouts';
import { StoppableWork } from './stoppableWork';

const coverWidth = 240;
const coverHeight = 320;
const coverQuality = 0.78;

export interface CoverSize {
  width: number;
  height: number;
  scale: number;
}

function roundedSize(width: number, height: number, scale: number): CoverSize {
  return {
    width: Math.round(Math.max(1, width * scale)),
    height: Math.round(Math.max(1, height * scale)),
    scale,
  };
}

/** A page is fitted to the cover box, shrunk or enlarged. */
export function pageCoverSize(width: number, height: number): CoverSize {
  return roundedSize(width, height, Math.min(coverWidth / width, coverHeight / height));
}

/** An image is only ever shrunk. */
export function imageCoverSize(width: number, height: number): CoverSize {
  return roundedSize(width, height, Math.min(1, coverWidth / width, coverHeight / height));
}

function exportCover(canvas: HTMLCanvasElement): string {
  return canvas.toDataURL('image/jpeg', coverQuality);
}

export function coverFromImage(image: CanvasImageSource, width: number, height: number): string {
  const size = imageCoverSize(width, height);
  const canvas = document.createElement('canvas');
  canvas.width = size.width;
  canvas.height = size.height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error(translate('app.c7e179c06ca2'));
  context.fillStyle = '#fff';
  context.fillRect(0, 0, size.width, size.height);
  context.drawImage(image, 0, 0, size.width, size.height);
  return exportCover(canvas);
}

/**
 * The cover's clock. Opening the document again gets the open check's time,
 * which the same bytes have just met: the engine starts a worker of its own
 * for every document, the app's cost rather than the document's, and on a busy
 * machine that alone can outlast the cover's time. The cover's own time starts
 * once the document is open and measures the drawing; the first fetch of a
 * fallback face that the page needs is the app's cost too, and left out.
 */
interface CoverClock {
  start(ms: number): void;
  stop(): void;
  expired: Promise<undefined>;
}

function coverClock(): CoverClock {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let expire: () => void = () => {};
  const expired = new Promise<undefined>((resolve) => {
    expire = () => resolve(undefined);
  });
  const stop = () => clearTimeout(timer);
  return {
    start(ms) {
      stop();
      timer = setTimeout(expire, ms);
    },
    stop,
    expired,
  };
}

async function pdfCover(work: StoppableWork, bytes: ArrayBuffer, clock: CoverClock): Promise<string | undefined> {
  // No prompt: a document that needs a password simply gets no cover. The
  // engine's worker is the app's own preparation, as in the open check: the
  // clock starts with the document.
  const load = work.adopt(loadPdf(bytes, { onStart: () => clock.start(checkLimits.wallMs), plainPictures: true }));
  const pdf = await load.promise;
  work.step();
  return drawPdfCover(work, pdf, clock, load.worker);
}

/**
 * The page's drawing within the document's backstop, which ends `worker` past
 * it. A cover given up on (its time is out) while the worker still draws it
 * ends the worker too: the document is the cover's alone by then.
 */
async function drawPdfCover(
  work: StoppableWork,
  pdf: PDFDocumentProxy,
  clock: CoverClock,
  worker: PDFWorker | undefined,
): Promise<string | undefined> {
  let drawing = true;
  work.adopt({
    destroy: () => {
      if (drawing) endPdfWorker(worker);
    },
  });
  try {
    return await underBackstop(pdf, () => drawCover(work, pdf, clock));
  } finally {
    drawing = false;
  }
}

async function drawCover(work: StoppableWork, pdf: PDFDocumentProxy, clock: CoverClock): Promise<string | undefined> {
  clock.start(coverTimeoutMs);
  const page = await pdf.getPage(1);
  work.step();
  const text = await pageTextContent(page);
  work.step();
  // A fallback face the page needs is the app's own, like the worker: the
  // first fetch of one does not count against the drawing.
  clock.stop();
  await loadFallbackFacesFor(textOfContent(text));
  work.step();
  clock.start(coverTimeoutMs);
  const pageSize = page.getViewport({ scale: 1 });
  const size = pageCoverSize(pageSize.width, pageSize.height);
  const canvas = document.createElement('canvas');
  canvas.width = size.width;
  canvas.height = size.height;
  // Kept off the GPU, like the engine's own canvases: reading a GPU canvas
  // back for the JPEG took 0.4 s in the host, against a few milliseconds.
  const context = canvas.getContext('2d', { willReadFrequently: true });
  if (!context) return undefined;
  useFallbackFontLists(context);
  await page.render({ canvas: null, canvasContext: context, viewport: page.getViewport({ scale: size.scale }) }).promise;
  work.step();
  return exportCover(canvas);
}

async function loadedImage(url: string): Promise<HTMLImageElement> {
  const image = new Image();
  image.src = url;
  await image.decode();
  return image;
}

async function epubCover(work: StoppableWork, bytes: ArrayBuffer, clock: CoverClock): Promise<string | undefined> {
  clock.start(checkLimits.wallMs);
  const book = work.adopt(await createEpubBook());
  await book.open(bytes);
  work.step();
  clock.start(coverTimeoutMs);
  await book.ready;
  work.step();
  const url = await book.coverUrl();
  work.step();
  if (!url) return undefined;
  // The book's picture may declare more pixels than the page can hold: it is not decoded then.
  const response = await fetch(url);
  const file = new Uint8Array(await response.arrayBuffer());
  work.step();
  if (!isShowablePictureFile(file, response.headers.get('content-type') ?? '')) return undefined;
  // A picture with pixels of its own is decoded once straight to the cover's
  // size, its first frame alone: an image element decoded a picture at the
  // bound whole and kept it while it was drawn (620 MiB; an animated one, 1 GiB).
  const size = pictureFileSize(file);
  if (size && typeof createImageBitmap === 'function') {
    const fitted = imageCoverSize(size.width, size.height);
    const bitmap = await createImageBitmap(new Blob([file]), { resizeWidth: fitted.width, resizeHeight: fitted.height, resizeQuality: 'high' });
    work.step();
    try {
      return coverFromImage(bitmap, size.width, size.height);
    } finally {
      bitmap.close();
    }
  }
  const image = await loadedImage(url);
  work.step();
  // An SVG that gives itself no size is drawn to the cover's box.
  return coverFromImage(image, image.naturalWidth || coverWidth, image.naturalHeight || coverHeight);
}

/** Never fails: a time-out or any error gives no cover. */
export function makeCover(bytes: ArrayBuffer, format: BookFormat): Promise<string | undefined> {
  return coverRace((work, clock) => (format === 'pdf' ? pdfCover(work, bytes, clock) : epubCover(work, bytes, clock)));
}

/** The cover of a PDF that is already open (the import's open check left it so), in `worker`; the caller closes it. */
export function makePdfCover(pdf: PDFDocumentProxy, worker?: PDFWorker): Promise<string | undefined> {
  return coverRace((work, clock) => drawPdfCover(work, pdf, clock, worker));
}

async function coverRace(
  cover: (work: StoppableWork, clock: CoverClock) => Promise<string | undefined>,
): Promise<string | undefined> {
  const work = new StoppableWork('app.11ed9d1ec9e3');
  const clock = coverClock();
  const making = cover(work, clock);
  try {
    return await Promise.race([making, clock.expired]);
  } catch {
    return undefined;
  } finally {
    work.end();
    clock.stop();
    making.catch(() => undefined);
  }
}
