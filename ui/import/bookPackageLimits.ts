import { translate } from '../l10n';
import type { MapNode } from '../store/types';
import type { ReadLimit } from './hostFiles';

// How much an imported map may hold: as much as the app opens in about ten
// seconds on a two-core machine, all limits reached at once (bench/package
// measures it). Past them the page froze for minutes before the book showed,
// and again at every later open of the book, so a larger package is refused
// before anything is stored. The MarginNote import keeps the same limits on
// the map, so that both roads bring in the same maps. Once the map draws
// faster, these may grow: the benchmark tells by how much.

/** The package is read as one text and parsed whole: its size bounds the memory an import takes. */
export const maxPackageBytes = 1_073_741_824;

// The whole map. Every card costs its drawing and its measuring; a note's
// text costs by its length, a tag by its own element, a picture by the
// layout that every picture's arrival runs again.
/** Cards, the main root included. */
export const maxPackageNodes = 2_000;
/** Cards on the longest walk up from a card to its root, both included. */
export const maxPackageDepth = 1_000;
/** The characters of every card's title, note and tags together. */
export const maxDrawnTextLength = 200_000;
export const maxMapTags = 2_000;
export const maxMapPictures = 20;

// One card, and the book. Lengths in UTF-16 code units, as JavaScript counts
// them. A card draws its title and its note; its quote is drawn only in its
// dialog, but the quotes of every card are parsed and stored at once.
export const maxTitleLength = 2_000;
export const maxNoteLength = 100_000;
export const maxQuoteLength = 10_000;
/** A picture as a data URL: a picture excerpt of a card, the cover of a book. */
export const maxImageLength = 4_194_304;
/** A colour, a style, a tag, an EPUB locator's CFI, a book's reading position. */
export const maxLabelLength = 1_000;
/** A card's tags and links, and a PDF locator's rectangles. */
export const maxListLength = 1_000;

export const packageTooLarge = (): Error => new Error(translate('import.packageTooLarge'));

/** The host's copy of a picked package is refused by its size, before it is read back. */
export const packageReadLimit: ReadLimit = {
  maxBytes: maxPackageBytes,
  tooLarge: packageTooLarge,
};

type CardTexts = Omit<MapNode, 'id' | 'bookId' | 'parentId' | 'order' | 'createdAt' | 'updatedAt'>;

const within = (text: string | undefined, limit: number) => text === undefined || text.length <= limit;
const listWithin = (list: readonly string[] | undefined, limit: number) =>
  list === undefined || (list.length <= maxListLength && list.every((item) => item.length <= limit));

function cardWithinLimits(card: CardTexts): boolean {
  const { locator } = card;
  return (
    within(card.title, maxTitleLength) &&
    within(card.note, maxNoteLength) &&
    within(card.quote, maxQuoteLength) &&
    within(card.image, maxImageLength) &&
    within(card.color, maxLabelLength) &&
    within(card.sourceColor, maxLabelLength) &&
    within(card.sourceStyle, maxLabelLength) &&
    listWithin(card.tags, maxLabelLength) &&
    // Links name cards of the same map; the ids themselves are replaced.
    listWithin(card.links, Number.POSITIVE_INFINITY) &&
    (locator === undefined ||
      (locator.kind === 'pdf' ? locator.rects.length <= maxListLength : within(locator.cfi, maxLabelLength)))
  );
}

/** True when the map's cards, each card's texts and lists, and all they draw are within their limits. */
export function mapWithinLimits(cards: readonly CardTexts[]): boolean {
  if (cards.length > maxPackageNodes) return false;
  let drawn = 0;
  let tags = 0;
  let pictures = 0;
  for (const card of cards) {
    if (!cardWithinLimits(card)) return false;
    drawn += card.title.length + (card.note?.length ?? 0);
    for (const tag of card.tags ?? []) drawn += tag.length;
    tags += card.tags?.length ?? 0;
    if (card.image) pictures += 1;
  }
  return drawn <= maxDrawnTextLength && tags <= maxMapTags && pictures <= maxMapPictures;
}

/** The book's own texts: its title and file name, cover and reading position. */
export function bookWithinLimits(book: { title: string; filename: string; cover?: unknown; position?: unknown }): boolean {
  const { cover, position } = book;
  return (
    book.title.length <= maxTitleLength &&
    book.filename.length <= maxTitleLength &&
    (typeof cover !== 'string' || cover.length <= maxImageLength) &&
    (typeof position !== 'string' || position.length <= maxLabelLength)
  );
}

/**
 * The number of cards on the longest walk up from a card to its root, or
 * null when a walk meets a card twice (a cycle of parent links). Each card is
 * walked once: a walk stops at the first card whose depth is known.
 */
export function deepestChain<T>(cards: readonly T[], parentOf: (card: T) => T | undefined): number | null {
  const depths = new Map<T, number>();
  let deepest = 0;
  for (const start of cards) {
    const walked: T[] = [];
    const onWalk = new Set<T>();
    let current: T | undefined = start;
    while (current !== undefined && !depths.has(current)) {
      if (onWalk.has(current)) return null;
      onWalk.add(current);
      walked.push(current);
      current = parentOf(current);
    }
    let depth = current === undefined ? 0 : depths.get(current)!;
    for (let index = walked.length - 1; index >= 0; index -= 1) depths.set(walked[index]!, (depth += 1));
    deepest = Math.max(deepest, depth);
  }
  return deepest;
}
