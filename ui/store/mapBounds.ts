// How much one book's map may hold, the same wherever a map enters or leaves
// the library: its own package's export and import, the MarginNote import and
// synchronisation. What the export writes, the import takes again: the export
// refuses first, with the very words the import would use.
//
// The bounds are bounds of work: the number of cards here, the package's size
// where it is read. No bound falls on one card or one picture, nor on the text
// of all cards together or on how deep a branch goes: a card too large to sync
// stays on this device (the push says so), and every walk over a map goes by
// loops, never by a stack of calls.
import { currentLanguage, translate } from '../l10n';

/** Cards besides the book's own card at the root: as many as a MarginNote package brings notes. */
export const maxMapCards = 20_000;
/** One record as the service takes it: its JSON text, as stored. */
export const maxRecordCharacters = 1_500_000;
/** Every card of a map, the book's own card at the root included. */
export const maxCardsInMap = maxMapCards + 1;

/**
 * A record's length as measured against `maxRecordCharacters`: its JSON text
 * as stored while it waits to be sent. Whether it is still pending does not
 * count, so a record measures the same going out and coming back.
 */
export function recordCharacters(record: object): number {
  return JSON.stringify({ ...record, pending: true }).length;
}

export type MapBound = 'cards';

/** A map past its bound; its message names the bound. */
export class MapBoundError extends Error {
  readonly bound: MapBound;

  constructor(bound: MapBound) {
    super(boundMessage(bound));
    this.name = 'MapBoundError';
    this.bound = bound;
  }
}

const wholeNumber = (value: number) => new Intl.NumberFormat(currentLanguage()).format(value);

export function boundMessage(_bound: MapBound): string {
  return translate('map.boundCards', { p0: wholeNumber(maxMapCards) });
}

/** The bound the map passes, or null: its number of cards. */
export function mapBeyondBounds(cards: readonly unknown[]): MapBound | null {
  return cards.length > maxCardsInMap ? 'cards' : null;
}

/** Throws the bound's error when the map passes it. */
export function checkMapBounds(cards: readonly unknown[]): void {
  const bound = mapBeyondBounds(cards);
  if (bound) throw new MapBoundError(bound);
}
