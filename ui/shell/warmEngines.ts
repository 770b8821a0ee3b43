// The first book opened after the start would otherwise load its engine there
// and then: the EPUB engine is a part of the interface of its own, and the PDF
// engine's worker a module of 1.2 MB, each a second or more to fetch through
// the host's scheme (8 KiB at a time) and compile. The engines of the formats
// the library holds are loaded ahead; no book is opened with them.
import { sharedPdfWorker } from '../reader/pdf/pdfWorker';
import type { BookFormat } from '../store/types';

interface Engine {
  load(): Promise<unknown>;
  /** Loaded at once: its work runs off the page's thread. Else once the page has settled. */
  offThread: boolean;
}

const engines: Record<BookFormat, Engine> = {
  // Compiled on the page's thread, where it would hold up a book being opened.
  epub: { load: () => import('epubjs'), offThread: false },
  // The worker that every document then opens in: it starts in a thread of its own.
  pdf: { load: () => sharedPdfWorker()?.promise ?? Promise.resolve(), offThread: true },
};

// The host's web view has no idle callback: the page counts as settled this long after the library shows.
const settleMs = 2000;

function whenSettled(run: () => void): () => void {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(run, { timeout: settleMs });
    return () => cancelIdleCallback(id);
  }
  const id = setTimeout(run, settleMs);
  return () => clearTimeout(id);
}

const warmed = new Set<BookFormat>();

function warm(format: BookFormat, load: Record<BookFormat, Engine>): void {
  if (warmed.has(format)) return;
  warmed.add(format);
  // A failed load is left to the reader's own, which reports it; the next call tries again.
  load[format].load().catch(() => warmed.delete(format));
}

/**
 * Loads the engines of `formats` not loaded yet; gives a function that
 * cancels what has not started (a book opened meanwhile loads its own).
 */
export function warmEngines(formats: Iterable<BookFormat>, load = engines): () => void {
  const wanted = [...new Set(formats)].filter((format) => !warmed.has(format));
  for (const format of wanted) if (load[format].offThread) warm(format, load);
  const later = wanted.filter((format) => !load[format].offThread);
  if (later.length === 0) return () => {};
  return whenSettled(() => later.forEach((format) => warm(format, load)));
}
