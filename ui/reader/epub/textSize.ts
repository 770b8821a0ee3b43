// The EPUB text size, in percent of the book's own, and how a change of it
// reaches the page: the chapter is laid out again at the new size, its marks
// drawn again where their text now lies, and the page that holds the place
// shown before the change is shown again.
import type { EpubRendition } from '../../documents/openEpub';
import { markWideTables } from './pageTables';

export const textSizeBounds = { min: 75, max: 160 } as const;

export function clampTextSize(size: number): number {
  return Math.max(textSizeBounds.min, Math.min(textSizeBounds.max, size));
}

/** Sets the size on every shown document and has the engine lay each out again at it. */
export async function layOutAtSize(rendition: Pick<EpubRendition, 'themes' | 'getContents'>, size: number): Promise<void> {
  rendition.themes.fontSize(`${size}%`);
  const shown = rendition.getContents();
  const layOut = () => {
    for (const contents of shown) {
      markWideTables(contents.document);
      contents.expand();
    }
  };
  layOut();
  // Faces that text at the new size needs start loading with that layout, and move the text again once loaded.
  await Promise.all(shown.map((contents) => contents.document.fonts?.ready));
  layOut();
}

export interface TextSizeSteps {
  /** The start CFI of the shown page, or null while none is shown. */
  shownPlace(): string | null;
  /** Sets the size on every shown document, lays the chapter out again and draws its marks again. */
  layOut(size: number): Promise<void>;
  /** Shows the page that holds `place`; gives the start CFI of the page it shows. */
  show(place: string): Promise<string | null>;
  /** Everything asked for so far is on the page, at `size`. */
  settled(size: number): void;
}

export interface TextSizer {
  /** Asks for a size; sizes asked for while one is laid out wait, and only the latest of them is laid out next. */
  request(size: number): void;
  /** The reader's page moved to `start`; a move of its own is told apart from one of the reader's. */
  relocated(start: string): void;
  stop(): void;
}

/**
 * Runs the text size changes of one rendition. The place kept is the start of
 * the page shown before the first change of a series, and it stays the place
 * while the reader stays on the page that a change showed for it: a page that
 * starts earlier than the place would otherwise become the new place at each
 * step, and the page drift back one step after another.
 */
export function createTextSizer(initial: number, steps: TextSizeSteps): TextSizer {
  let wanted = initial;
  let applied = initial;
  let running = false;
  let stopped = false;
  let place: string | null = null;
  let landed: string | null = null;

  const run = async () => {
    running = true;
    try {
      while (!stopped && wanted !== applied) {
        const size = wanted;
        place ??= steps.shownPlace();
        await steps.layOut(size);
        applied = size;
        // A newer size waits for its own layout; the page is placed once, for the last.
        if (stopped || wanted !== size || !place) continue;
        landed = await steps.show(place);
      }
    } catch {
      // The layout stays as far as it got; a later change tries again from there.
      applied = wanted;
    } finally {
      running = false;
    }
    if (!stopped) steps.settled(applied);
  };

  return {
    request(size) {
      wanted = size;
      if (!running && !stopped && wanted !== applied) void run();
    },
    relocated(start) {
      if (running || start === landed) return;
      place = null;
      landed = null;
    },
    stop() {
      stopped = true;
    },
  };
}
