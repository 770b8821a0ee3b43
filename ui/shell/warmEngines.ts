// The first book opened after the start would otherwise load its code there
// and then: the open book's screen, its reader and its engine are chunks of
// their own (the EPUB engine's, the PDF engine's worker a module of 1.2 MB),
// each fetched through the host's scheme 8 KiB at a time and compiled. Those
// the library's books need are loaded once the library has shown its first
// frame. An empty library loads none. The library's top book, when it is a
// PDF, then has its page at the saved place read and drawn out of sight, at
// the size the reader will draw it, for the fallback face that page needs and
// the engine's first drawing at that size.
import { pdfSourceOfReading, type PdfSource } from '../documents/readingSource';
import { readerChunks } from '../reader/readerChunks';
import type { ContentFields } from '../store/localContent';
import type { Book, BookFormat } from '../store/types';
import { afterFirstFrame } from './afterFirstFrame';
import { readingSourceOf } from './session/bookReadingSource';
import { ReadingScreen } from './workspace/readingScreenChunk';
import { mountUnseenReadingScreen } from './workspace/unseenReadingScreen';

export type WarmPart = 'screen' | 'map' | 'pdf-book' | `${BookFormat}-reader` | `${BookFormat}-engine` | `${BookFormat}-page`;

/** A book of the library as the warm-up reads it: its format, and of the top one where its file is and where it was read last. */
export type LibraryBook = Pick<Book, 'id' | 'format' | 'position'> & ContentFields;

/**
 * Loads a part; a page's warm-up leaves off, failing, when `signal` aborts.
 * `top` is the library's top book, which only the book's warm-up reads.
 */
export type WarmLoader = (signal: AbortSignal, top: LibraryBook | undefined) => Promise<unknown>;

/** What the PDF engine would open of the book, as the reader's own open finds it. */
async function pdfSourceOf(book: LibraryBook): Promise<PdfSource | null> {
  const source = await readingSourceOf(book);
  return source && pdfSourceOfReading(source);
}

const loaders: Record<WarmPart, WarmLoader> = {
  screen: ReadingScreen.load,
  'epub-reader': readerChunks.epub.load,
  'pdf-reader': readerChunks.pdf.load,
  'epub-engine': () => import('epubjs'),
  // The worker that the next document opens in: it starts in a thread of its own.
  'pdf-engine': () => import('../documents/openPdf').then(({ startSparePdfWorker }) => startSparePdfWorker()),
  // A tiny document of each kind opened and laid out off screen, for the
  // engine's first compile on its way to a page.
  'pdf-page': (signal) => import('../documents/openPdf').then(({ warmPdfPage }) => warmPdfPage(signal)),
  'epub-page': (signal) => import('../reader/epub/warmEpubPage').then(({ warmEpubPage }) => warmEpubPage(signal)),
  // The open book's map canvas drawn once, out of sight, for its first layout:
  // in a hidden copy of the reading screen, whose own first layout it pays too.
  map: (signal) =>
    import('../map/canvas/warmMapCanvas').then(({ warmMapCanvas }) =>
      warmMapCanvas(signal, () => {
        const screen = mountUnseenReadingScreen('pdf-scroll');
        return { host: screen.map, remove: screen.remove };
      }),
    ),
  // The top book's page, for the fallback face it needs and its first use.
  'pdf-book': (signal, top) =>
    top
      ? Promise.all([import('../reader/pdf/warmPdfBook'), import('../reader/pdf/drawAsReader')]).then(
          ([{ warmPdfBook }, { drawAsReader }]) =>
            warmPdfBook(
              { id: top.id, position: top.position, source: () => pdfSourceOf(top) },
              signal,
              drawAsReader(mountUnseenReadingScreen),
            ),
        )
      : Promise.resolve(),
};

const warming = new Map<WarmPart, Promise<unknown>>();

// Stops the tiny page of a format under way; a book of another format being
// opened stops it and makes the next one its own.
const pageWarmUps: Record<BookFormat, AbortController> = { pdf: new AbortController(), epub: new AbortController() };
// Stops the map drawn out of sight: any book being shown stops it, however
// it was opened, so that no second map is in the page beside the book's.
let mapWarmUp = new AbortController();
// Stops the top book's page: any book being opened stops it, so that the
// book's document is never open beside the reader's own.
let bookWarmUp = new AbortController();

function stopMapWarmUp(): void {
  mapWarmUp.abort();
  mapWarmUp = new AbortController();
}

function stopBookWarmUp(): void {
  bookWarmUp.abort();
  bookWarmUp = new AbortController();
}

function signalOf(part: WarmPart): AbortSignal {
  if (part === 'map') return mapWarmUp.signal;
  if (part === 'pdf-book') return bookWarmUp.signal;
  if (part === 'screen') return new AbortController().signal;
  return pageWarmUps[part.split('-')[0] as BookFormat].signal;
}

function warm(part: WarmPart, load: Record<WarmPart, WarmLoader>, top?: LibraryBook): Promise<unknown> {
  let loading = warming.get(part);
  if (!loading) {
    const signal = signalOf(part);
    // A failed load is left to the reader's own, which reports it; a stopped
    // one fails too. The library's next warm-up tries either again.
    const attempt: Promise<unknown> = load[part](signal, top).catch(() => {
      // Unless something settled the part meanwhile (a book opened).
      if (warming.get(part) === attempt) warming.delete(part);
    });
    loading = attempt;
    warming.set(part, loading);
  }
  return loading;
}

// The library's warm-up under way, stopped once a book is being opened.
let stopLibraryWarmUp = () => {};

/**
 * Loads what opening a book of `books` (newest first) needs and is not
 * loaded yet, after the library's first frame: the newest book's format first,
 * each other format only once the one before has loaded, since a reader
 * compiled meanwhile holds up the page's thread while a book opens. The map
 * is drawn out of sight next, in the reading screen's hidden copy: a few
 * frames that every book's open needs, whatever its format, and that the
 * longer steps after it would otherwise leave undone until the click. The
 * newest book, when it is a PDF, then has its page read: it is the book a
 * reader most likely opens, and its page is the longest step ahead. The tiny
 * pages come last, in the same order: a book opened early needs its code more
 * than a page laid out ahead, whose steps hold up the page's thread as much.
 * Gives a function that cancels what has not started and stops the book's
 * page and the map (a book opened meanwhile loads its own).
 */
export function warmEngines(books: readonly LibraryBook[], load = loaders): () => void {
  const kinds = [...new Set(books.map((book) => book.format))];
  const top = books[0];
  const stages = [
    ...kinds.map((kind, index): WarmPart[] => [...(index === 0 ? (['screen'] as const) : []), `${kind}-reader`, `${kind}-engine`]),
    ...(kinds.length > 0 ? [['map'] as WarmPart[]] : []),
    ...(top?.format === 'pdf' ? [['pdf-book'] as WarmPart[]] : []),
    ...kinds.map((kind): WarmPart[] => [`${kind}-page`]),
  ];
  let cancelled = false;
  let cancelWait = () => {};
  const runStage = (index: number): void => {
    const parts = stages[index];
    if (!parts || cancelled) return;
    const start = () => void Promise.all(parts.map((part) => warm(part, load, top))).then(() => runStage(index + 1));
    if (parts.every((part) => warming.has(part))) start();
    else cancelWait = afterFirstFrame(start);
  };
  const cancel = () => {
    cancelled = true;
    cancelWait();
    stopMapWarmUp();
    stopBookWarmUp();
  };
  stopLibraryWarmUp = cancel;
  runStage(0);
  return cancel;
}

/**
 * From the click on a book: the library's warm-up stops, the map drawn out of
 * sight, the top book's page and another format's tiny page being laid out
 * included (another format's reader compiled now, or its tiny page laid out,
 * would hold up this one; the book's own format's tiny page goes on, a step
 * ahead of the book on the same way), and what the book's own reader needs
 * loads at once, beside the library's reads of the book, instead of once the
 * reader is mounted. The PDF engine's worker, the longest of them, starts in
 * its own thread meanwhile.
 */
export function warmForOpening(format: BookFormat, load = loaders): void {
  stopLibraryWarmUp();
  // Once a PDF has been opened its face and the engine are warm: the library
  // shown again has no book's page to read ahead.
  if (format === 'pdf') warming.set('pdf-book', Promise.resolve());
  for (const other of Object.keys(pageWarmUps) as BookFormat[]) {
    if (other === format) continue;
    pageWarmUps[other].abort();
    pageWarmUps[other] = new AbortController();
  }
  for (const part of ['screen', `${format}-reader`, `${format}-engine`] as const) void warm(part, load);
}
