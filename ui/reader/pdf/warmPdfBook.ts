// The first PDF opened after the start paid for what only a book's own page
// brings: the fallback face its text needs, fetched and then used for the
// first time (its first paint on a canvas, its first measures, its first
// layout in the page), and the worker's first read of the file. The book a
// reader most likely opens next, the library's top one, has its page at the
// saved place read and drawn once, at the reader's size and out of sight,
// while the library waits for a click; the face stays loaded, the rest goes
// with the document.
import type { PDFDocumentProxy } from 'pdfjs-dist';
import type { TextContent } from 'pdfjs-dist/types/src/display/api';
import { createRenderScope, type RenderScope } from '../../documents/renderScope';
import { loadFallbackFacesFor, pageTextContent, textOfContent } from '../../documents/pdf/fallbackFonts';
import { pdfSourceOf } from '../../documents/pdf/hostPdfFile';
import { loadPdf } from '../../documents/pdf/loadPdf';
import { preparePdfWorker } from '../../documents/pdf/pdfWorker';
import { startPage } from './readingPlace';

/** What the warm-up reads of the book: where its file is and where it was read last. */
export interface WarmedBook {
  /** Empty, or absent, when the book's file is the host's. */
  bytes?: ArrayBuffer;
  filePath?: string | null;
  position?: string | null;
}

/** Uses the page's faces once, given the page's text read and its faces loaded. */
export type FirstUse = (document: PDFDocumentProxy, pageNumber: number, content: TextContent, scope: RenderScope) => Promise<void>;

/**
 * Opens the book as the reader opens it (by ranges from a host file, in the
 * shared worker), never asking for a password, reads the text of the page at
 * its saved place, loads the fallback faces that text needs (none for a page
 * that needs none) and uses them once (`firstUse`); then lets the document go.
 * A book that cannot be opened or drawn is left to the reader's own open to
 * report: that resolves as if done. `signal` stops it wherever it is and
 * destroys the document at once; it then fails, so that a later warm-up may
 * try again.
 */
export async function warmPdfBook(book: WarmedBook, signal: AbortSignal, firstUse: FirstUse): Promise<void> {
  // A book whose file is not on this device has nothing to warm.
  const source = await pdfSourceOf(book).catch(() => null);
  if (!source) return;
  await preparePdfWorker();
  signal.throwIfAborted();
  const load = loadPdf(source, { interactive: false });
  const scope = createRenderScope();
  let stop = () => {};
  const stopped = new Promise<never>((_resolve, reject) => {
    stop = () => {
      scope.cancel();
      load.destroy().catch(() => undefined);
      reject(signal.reason);
    };
  });
  signal.addEventListener('abort', stop, { once: true });
  const warmUp = async () => {
    const document = await load.promise;
    const pageNumber = Math.min(startPage(book.position), document.numPages);
    if (pageNumber < 1) return;
    const content = await pageTextContent(await document.getPage(pageNumber), scope);
    if (!scope.isActive()) return;
    await loadFallbackFacesFor(textOfContent(content));
    if (!scope.isActive()) return;
    await firstUse(document, pageNumber, content, scope);
  };
  try {
    await Promise.race([warmUp(), stopped]);
  } catch (error) {
    // Anything but a stop is silent: the reader meets the same failure on its own open and says so.
    if (signal.aborted) throw error;
  } finally {
    // The signal outlives the warm-up; nothing of the document stays reachable from it.
    signal.removeEventListener('abort', stop);
    await load.destroy().catch(() => undefined);
  }
}
