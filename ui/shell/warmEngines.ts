// The first book opened after the start would otherwise load its engine there
// and then: the EPUB engine is a part of the interface of its own, and the PDF
// engine's worker a module of 1.2 MB, each a second or more to fetch through
// the host's scheme (8 KiB at a time) and compile. Once the library shows and
// the page is idle, the engines of the formats the library holds are loaded
// ahead; no book is opened with them.
import { sharedPdfWorker } from '../reader/pdf/pdfWorker';
import type { BookFormat } from '../store/types';

const engines: Record<BookFormat, () => Promise<unknown>> = {
  epub: () => import('epubjs'),
  // The worker that every document then opens in.
  pdf: () => sharedPdfWorker()?.promise ?? Promise.resolve(),
};

function whenIdle(run: () => void): () => void {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(run);
    return () => cancelIdleCallback(id);
  }
  const id = setTimeout(run, 0);
  return () => clearTimeout(id);
}

const warmed = new Set<BookFormat>();

/** Loads, once the page is idle, the engines of `formats` not loaded yet; gives a function that cancels what has not started. */
export function warmEngines(formats: Iterable<BookFormat>, load = engines): () => void {
  const wanted = [...new Set(formats)].filter((format) => !warmed.has(format));
  if (wanted.length === 0) return () => {};
  return whenIdle(() => {
    for (const format of wanted) {
      if (warmed.has(format)) continue;
      warmed.add(format);
      // A failed load is left to the reader's own, which reports it.
      load[format]().catch(() => warmed.delete(format));
    }
  });
}
