// How much one book's map may hold, the same wherever a map enters or leaves
// the library: its own package's export and import, the MarginNote import and
// synchronisation. What the export writes, the import takes again: the export
// refuses first, with the very words the import would use.
//
// No bound falls on the number of pictures or tags, on the text of all cards
// together or on how deep a branch goes: the package's own size bounds those,
// and every walk over a map goes by loops, never by a stack of calls.
import { currentLanguage, translate } from '../l10n';
import type { Book, MapNode, StoredNode } from './types';

/** Cards besides the book's own card at the root: as many as a MarginNote package brings notes. */
export const maxMapCards = 20_000;
/** One card, or the book's description, as the JSON text of its record, its picture aside. */
export const maxRecordCharacters = 1_500_000;
/** A card's picture or a book's cover, in bytes of the picture itself. */
export const maxPictureBytes = 4_194_304;

export type MapBound = 'cards' | 'card' | 'picture' | 'book';

/** A map or book past one of the bounds; its message names the bound. */
export class MapBoundError extends Error {
  readonly bound: MapBound;

  constructor(bound: MapBound) {
    super(boundMessage(bound));
    this.name = 'MapBoundError';
    this.bound = bound;
  }
}

const wholeNumber = (value: number) => new Intl.NumberFormat(currentLanguage()).format(value);

export function boundMessage(bound: MapBound): string {
  switch (bound) {
    case 'cards':
      return translate('map.boundCards', { p0: wholeNumber(maxMapCards) });
    case 'card':
      return translate('map.boundCard', { p0: wholeNumber(maxRecordCharacters) });
    case 'picture':
      return translate('map.boundPicture', { p0: wholeNumber(maxPictureBytes / 1_048_576) });
    case 'book':
      return translate('map.boundBook', { p0: wholeNumber(maxRecordCharacters) });
  }
}

/** The bytes a data URL's picture holds, told from its length alone. */
export function pictureBytes(url: string): number {
  const comma = url.indexOf(',');
  const data = url.length - comma - 1;
  if (comma < 0 || !/;base64$/i.test(url.slice(0, comma))) return url.length;
  const padding = url.endsWith('==') ? 2 : url.endsWith('=') ? 1 : 0;
  return Math.floor((data * 3) / 4) - padding;
}

const pictureWithin = (picture: unknown) => typeof picture !== 'string' || pictureBytes(picture) <= maxPictureBytes;

/** A card as the store, a package or a MarginNote conversion holds it. */
type Card = MapNode | StoredNode | Readonly<Record<string, unknown>>;

/** The first bound a card passes, or null. */
export function cardBeyondBounds(card: Card): MapBound | null {
  const { image, position: _layout, ...record } = card as { image?: unknown; position?: unknown };
  if (!pictureWithin(image)) return 'picture';
  return JSON.stringify(record).length > maxRecordCharacters ? 'card' : null;
}

/** The first bound the map passes, or null: its number of cards first, then each card. */
export function mapBeyondBounds(cards: readonly Card[]): MapBound | null {
  // The book's own card at the root comes on top of the cards it holds.
  if (cards.length > maxMapCards + 1) return 'cards';
  for (const card of cards) {
    const bound = cardBeyondBounds(card);
    if (bound) return bound;
  }
  return null;
}

/** The book's description as a package or a sync record carries it: everything but its document. */
export function bookBeyondBounds(book: Partial<Book> | Readonly<Record<string, unknown>>): MapBound | null {
  const { cover, bytes: _document, filePath: _path, ...record } = book as { cover?: unknown; bytes?: unknown; filePath?: unknown };
  if (!pictureWithin(cover)) return 'picture';
  return JSON.stringify(record).length > maxRecordCharacters ? 'book' : null;
}

/** Throws the bound's error when the book or its map passes one. */
export function checkMapBounds(book: Partial<Book> | Readonly<Record<string, unknown>>, cards: readonly Card[]): void {
  const bound = bookBeyondBounds(book) ?? mapBeyondBounds(cards);
  if (bound) throw new MapBoundError(bound);
}
