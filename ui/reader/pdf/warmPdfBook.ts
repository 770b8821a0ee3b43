// The first PDF opened after the start paid for what only a book's own page
// brings: the fallback face its text needs, fetched and then used for the
// first time (its first paint on a canvas, its first measures, its first
// layout in the page), and the first read of the file. The book a
// reader most likely opens next, the library's top one, has its page at the
// saved place read and drawn once, at the reader's size and out of sight,
// while the library waits for a click; the face stays loaded, the rest goes
// with the document.
import type { PDFDocumentProxy } from 'pdfjs-dist';
import type { TextContent } from 'pdfjs-dist/types/src/display/api';
import {
  createRenderScope,
  type RenderScope,
  loadFallbackFacesFor,
  PageStopped,
  pageTextContent,
  textOfContent,
  underBackstop,
} from '../../documents/drawPdfPage';
import type { PdfSource } from '../../documents/readingSource';
import { loadPdf } from '../../documents/openPdf';
import { startPage } from './readingPlace';
import { warmUpRecord, type WarmUpRecord } from './warmUpRecord';

/**
 * The most of the book's file the warm-up reads. The time bound stops the
 * engine's work, not its reading: a page whose content stream is 300 MB was
 * read whole, ahead of any click. A page that needs more is left to the
 * reader's own open.
 */
export const warmUpReadBytes = 32 * 1024 * 1024;

const record = warmUpRecord();

/** What the warm-up reads of the book: where the reader would open it from and where it was read last. */
export interface WarmedBook {
  /** Absent: the book is warmed without a record of it. */
  id?: string;
  position?: string | null;
  /** What the reader would open, as its session finds it; null for a book whose file is not on this device. */
  source(): Promise<PdfSource | null>;
}

/** Uses the page's faces once, given the page's text read and its faces loaded. */
export type FirstUse = (document: PDFDocumentProxy, pageNumber: number, content: TextContent, scope: RenderScope) => Promise<void>;

/**
 * Opens the book as the reader opens it (by ranges from a host file), in a
 * worker of its own, never asking for a password, reads the text of the page at
 * its saved place, loads the fallback faces that text needs (none for a page
 * that needs none) and uses them once (`firstUse`); then lets the document go.
 * A book that cannot be opened or drawn is left to the reader's own open to
 * report: that resolves as if done. `signal` stops it wherever it is and
 * ends its worker at once; it then fails, so that a later warm-up may try
 * again. A page stopped by the document's backstop is kept out of later warm-ups.
 */
export async function warmPdfBook(
  book: WarmedBook,
  signal: AbortSignal,
  firstUse: FirstUse,
  { readBytes = warmUpReadBytes, books = record }: { readBytes?: number; books?: WarmUpRecord } = {},
): Promise<void> {
  if (book.id && !books.mayWarm(book.id)) return;
  // A book whose file is not on this device has nothing to warm.
  const source = await book.source().catch(() => null);
  if (!source) return;
  signal.throwIfAborted();
  if (book.id) books.started(book.id);
  const scope = createRenderScope();
  let tooCostly = false;
  const load = loadPdf(source, { readBytes });
  let stop = (_reason: unknown) => {};
  const stopped = new Promise<never>((_resolve, reject) => {
    stop = (reason) => {
      scope.cancel();
      // Whatever the worker is busy with goes with it, at once.
      void load.destroy().catch(() => undefined);
      reject(reason);
    };
  });
  const onAbort = () => stop(signal.reason);
  signal.addEventListener('abort', onAbort, { once: true });
  const warmUp = async () => {
    const document = await load.promise;
    const pageNumber = Math.min(startPage(book.position), document.numPages);
    if (pageNumber < 1 || !scope.isActive()) return;
    await underBackstop(document, async () => {
      const content = await pageTextContent(await document.getPage(pageNumber), scope);
      if (!scope.isActive()) return null;
      await loadFallbackFacesFor(textOfContent(content));
      if (!scope.isActive()) return null;
      await firstUse(document, pageNumber, content, scope);
      return scope.isActive() ? true : null;
    });
  };
  try {
    await Promise.race([warmUp(), stopped]);
  } catch (error) {
    tooCostly = error instanceof PageStopped;
    // Anything but a stop is silent: the reader meets the same failure on its own open and says so.
    if (signal.aborted) throw error;
  } finally {
    // The signal outlives the warm-up; nothing of the document stays reachable from it.
    signal.removeEventListener('abort', onAbort);
    scope.cancel();
    await load.destroy().catch(() => undefined);
    if (book.id) books.ended(book.id, tooCostly);
  }
}
