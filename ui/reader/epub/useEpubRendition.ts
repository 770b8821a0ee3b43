// Opening a book in the stage: the book instance and its rendition, the
// locked-down content documents, locations for the progress, resizes, and
// the reading position. Everything late is dropped once the opening is over.
import { useEffect, useRef, useState, type RefObject } from 'react';
import type { Book } from '../../store/types';
import { EpubPartTooLarge, compareCfi, openEpubInstance, type EpubBookInstance, type EpubContents, type EpubLocation, type EpubRendition } from '../../documents/openEpub';
import { hardenEpubDocument } from './epubDocument';
import { closeEpub } from './closeEpub';
import { locateEpubBook } from './epubLocations';
import { markWideTables, wideTableAttribute } from './pageTables';
import { createRenditionResizer } from './renditionResizer';

export interface RenditionEvents {
  onContents(contents: EpubContents): void;
  onSelected(cfi: string, contents: EpubContents): void;
  onRelocated(location: EpubLocation): void;
  onPosition(position: string, progress: number | null): void;
  onError(key: string): void;
  /** The first page is drawn, whether or not the engine could say where it lies. */
  onFirstPage(): void;
}

export interface OpenedBook {
  instance: EpubBookInstance;
  rendition: EpubRendition;
  locationsReady: boolean;
}

function stageSize(stage: HTMLElement): { width: number; height: number } {
  const style = getComputedStyle(stage);
  const width = stage.clientWidth - parseFloat(style.paddingLeft || '0') - parseFloat(style.paddingRight || '0');
  const height = stage.clientHeight - parseFloat(style.paddingTop || '0') - parseFloat(style.paddingBottom || '0');
  return { width: Math.max(1, width || 0), height: Math.max(1, height || 0) };
}

/**
 * A paginated chapter is one row of columns, and a line that does not fit its
 * column is drawn on over the pages beside it: a wide figure of box-drawing
 * characters, a long address, a preformatted line. Lines break where they
 * must instead, at every text size: inside a word only when the word alone is
 * wider than its line. That breaking leaves the narrowest width of a table's
 * column at its longest word, so a table narrows its columns down to whole
 * words; breaking anywhere would let it cut a header word that fits.
 */
const linesWithinPage: Record<string, Record<string, string>> = {
  body: { 'overflow-wrap': 'break-word' },
  [`table[${wideTableAttribute}]`]: { 'overflow-wrap': 'anywhere' },
  'pre, pre *': { 'white-space': 'pre-wrap !important' },
};

const partTooLargeKey = 'reader.bookPartTooLarge';

// How far a saved place may have to be followed past the page the engine shows for it.
const placeTurns = 3;

/**
 * The engine shows the page before a saved place when the place is the first
 * character of a page whose paragraph began on the page before; the saved
 * place then lies after the shown page's end, and the next page holds it.
 */
async function settleOnPosition(rendition: EpubRendition, position: string, isAlive: () => boolean): Promise<void> {
  for (let turn = 0; turn < placeTurns && isAlive(); turn += 1) {
    const end = (await rendition.currentLocation())?.end?.cfi;
    if (!end || (await compareCfi(position, end)) <= 0) return;
    await rendition.next();
  }
}

/** Shows the page that holds `place`; gives the start CFI of the page shown. */
export async function showPlace(rendition: EpubRendition, place: string, isAlive: () => boolean): Promise<string | null> {
  await rendition.display(place);
  await settleOnPosition(rendition, place, isAlive);
  return (await rendition.currentLocation())?.start?.cfi ?? null;
}

/**
 * The book's pages laid out in `element`, its chapters locked down before
 * they are shown, as the reader shows every book.
 */
export function renderBook(instance: EpubBookInstance, element: Element, size: { width: number; height: number }): EpubRendition {
  instance.spine.hooks.content.register(hardenEpubDocument);
  const rendition = instance.renderTo(element, {
    width: size.width,
    height: size.height,
    flow: 'paginated',
    spread: 'none',
    allowScriptedContent: false,
    allowPopups: false,
  });
  rendition.themes.default(linesWithinPage);
  return rendition;
}

/** Returns the opened book (null until the rendition exists) and a counter of its openings. */
export function useEpubRendition(
  book: Book,
  bytes: ArrayBuffer,
  stage: RefObject<HTMLDivElement | null>,
  events: RefObject<RenditionEvents>,
): { opened: RefObject<OpenedBook | null>; generation: number } {
  const opened = useRef<OpenedBook | null>(null);
  const [generation, setGeneration] = useState(0);

  useEffect(() => {
    const element = stage.current;
    if (!element) return;
    let alive = true;
    const isAlive = () => alive;
    let instance: EpubBookInstance | null = null;
    let rendition: EpubRendition | null = null;
    let observer: ResizeObserver | null = null;
    const resizer = createRenditionResizer((width, height) => {
      if (!rendition) return;
      rendition.resize(width, height);
      for (const contents of rendition.getContents()) {
        markWideTables(contents.document);
        contents.expand();
      }
    });
    const cannotOpen = (error: unknown) => {
      if (alive) events.current.onError(error instanceof EpubPartTooLarge ? partTooLargeKey : 'app.291d1038fb3d');
    };
    const onDisplayError = (error: unknown) => {
      if (alive) events.current.onError(error instanceof EpubPartTooLarge ? partTooLargeKey : 'app.b35301de0ab0');
    };
    const onSelected = (cfi: string, contents: EpubContents) => {
      if (alive) events.current.onSelected(cfi, contents);
    };
    const onRelocated = (location: EpubLocation) => {
      if (!alive || !instance) return;
      const start = location?.start?.cfi;
      if (start) resizer.locationReady();
      events.current.onRelocated(location);
      if (!start) return;
      events.current.onPosition(start, progressOf(start));
    };
    const progressOf = (cfi: string): number | null => {
      if (!opened.current?.locationsReady || !instance) return null;
      const value = instance.locations.percentageFromCfi(cfi);
      return typeof value === 'number' && Number.isFinite(value) ? value : null;
    };

    void (async () => {
      instance = await openEpubInstance(bytes);
      if (!alive) {
        instance.destroy();
        return;
      }
      instance.ready.catch(cannotOpen);
      const size = stageSize(element);
      rendition = renderBook(instance, element, size);
      resizer.start(size);
      observer = new ResizeObserver((entries) => {
        const box = entries[entries.length - 1]?.contentRect;
        if (box) resizer.update(box.width, box.height);
      });
      observer.observe(element);
      rendition.on('displayerror', onDisplayError);
      rendition.hooks.content.register((contents) => {
        if (!alive) return;
        markWideTables(contents.document);
        events.current.onContents(contents);
      });
      rendition.on('selected', onSelected);
      rendition.on('relocated', onRelocated);
      opened.current = { instance, rendition, locationsReady: false };
      setGeneration((count) => count + 1);

      const shown = instance;
      const locate = () =>
        locateEpubBook(shown, book.sha256, () => openEpubInstance(bytes), isAlive)
          .then((ready) => {
            if (!ready || !alive || !opened.current) return;
            opened.current.locationsReady = true;
            const start = rendition?.location?.start?.cfi;
            if (start) events.current.onPosition(start, progressOf(start));
          })
          .catch(() => undefined);

      // The locations wait for the first page: making them reads the whole
      // book, which would hold up the page being laid out beside it.
      try {
        if (book.position) await showPlace(rendition, book.position, isAlive);
        else await rendition.display();
        if (alive) events.current.onFirstPage();
      } finally {
        if (alive) void locate();
      }
    })().catch(cannotOpen);

    return () => {
      alive = false;
      resizer.stop();
      observer?.disconnect();
      if (rendition) {
        rendition.off('displayerror', onDisplayError);
        rendition.off('selected', onSelected);
        rendition.off('relocated', onRelocated);
      }
      closeEpub(instance, rendition);
      opened.current = null;
    };
    // The position is read when the book opens; later saves of it do not reopen it.
  }, [book.id, bytes, stage, events]);

  return { opened, generation };
}
