// The first book opened after the start would otherwise load its code there
// and then: the open book's screen, its reader and its engine are chunks of
// their own (the EPUB engine's, the PDF engine's worker a module of 1.2 MB),
// each fetched through the host's scheme 8 KiB at a time and compiled. Those
// the library's books need are loaded once the library has shown its first
// frame; no book is opened with them. An empty library loads none.
import { readerChunks } from '../reader/readerChunks';
import type { BookFormat } from '../store/types';
import { ReadingScreen } from './workspace/readingScreenChunk';

export type WarmPart = 'screen' | `${BookFormat}-reader` | `${BookFormat}-engine`;

const loaders: Record<WarmPart, () => Promise<unknown>> = {
  screen: ReadingScreen.load,
  'epub-reader': readerChunks.epub.load,
  'pdf-reader': readerChunks.pdf.load,
  'epub-engine': () => import('epubjs'),
  // The worker that every document then opens in: it starts in a thread of its own.
  'pdf-engine': () => import('../reader/pdf/pdfWorker').then(({ sharedPdfWorker }) => sharedPdfWorker()?.promise),
};

/**
 * Runs `run` once the page is idle, or else once the frame after this one has
 * been painted: the host's web view has no idle callback, and its first frame
 * of the library must not wait for code fetched and compiled for a later book.
 */
function afterFirstFrame(run: () => void): () => void {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(run, { timeout: 500 });
    return () => cancelIdleCallback(id);
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(run, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

const warmed = new Set<WarmPart>();

function warm(part: WarmPart, load: Record<WarmPart, () => Promise<unknown>>): void {
  if (warmed.has(part)) return;
  warmed.add(part);
  // A failed load is left to the reader's own, which reports it; the next call tries again.
  load[part]().catch(() => warmed.delete(part));
}

/**
 * Loads what opening a book of `formats` needs and is not loaded yet, after
 * the library's first frame; gives a function that cancels what has not
 * started (a book opened meanwhile loads its own).
 */
export function warmEngines(formats: Iterable<BookFormat>, load = loaders): () => void {
  const kinds = [...new Set(formats)];
  if (kinds.length === 0) return () => {};
  const parts: WarmPart[] = ['screen', ...kinds.flatMap((kind) => [`${kind}-reader` as const, `${kind}-engine` as const])];
  const wanted = parts.filter((part) => !warmed.has(part));
  if (wanted.length === 0) return () => {};
  return afterFirstFrame(() => wanted.forEach((part) => warm(part, load)));
}
