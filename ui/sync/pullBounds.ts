// A pull holds what it stores to the bounds a push holds records to: a record
// longer than one record may be could never be pushed again once the reader
// touched it, and a map past the cards a map may hold freezes the page that
// opens it. What is past them is left out, the rest of the pull goes on, and
// the books it belongs to are named, so that the reader can be told.
import { translate } from '../l10n';
import { maxMapCards, maxRecordCharacters } from '../store/mapBounds';
import { recordKey } from '../store/recordOrder';
import type { SyncRecord } from '../store/types';

/** The books a pull left something of out, by id, each with the title to name it by. */
export type LeftOut = Map<string, string>;

/** The longest title a notice names a book by. */
const titleLength = 80;

const isLive = (record: SyncRecord | undefined) => record !== undefined && !record.deleted;

function titleIn(record: SyncRecord | undefined): string | undefined {
  const title = (record?.data as { title?: unknown } | null | undefined)?.title;
  if (typeof title !== 'string' || title.trim() === '') return undefined;
  return title.length > titleLength ? `${title.slice(0, titleLength)}…` : title;
}

/**
 * The records of `arrived` that keep within the bounds, in their order, and
 * the books of those left out. `snapshot`: the local records before the pull,
 * which give each book's cards (a card the library holds has its record).
 */
export function withinBounds(
  arrived: readonly SyncRecord[],
  snapshot: ReadonlyMap<string, SyncRecord>,
): { kept: SyncRecord[]; leftOut: LeftOut } {
  const leftOut: LeftOut = new Map();
  const pulledBooks = new Map<string, SyncRecord>();
  const leaveOut = (record: SyncRecord) => leftOut.set(record.bookId, '');

  const fitting: SyncRecord[] = [];
  for (const record of arrived) {
    if (record.type === 'book') pulledBooks.set(record.bookId, record);
    // Measured as the push measures the record it would send.
    if (JSON.stringify(record).length > maxRecordCharacters) leaveOut(record);
    else fitting.push(record);
  }

  // A new card counts against its book's map; a card deleted in this pull makes room first.
  const isNewCard = (record: SyncRecord) => record.type === 'node' && !record.deleted && !isLive(snapshot.get(recordKey(record)));
  const cards = new Map<string, number>();
  for (const record of fitting) if (isNewCard(record)) cards.set(record.bookId, 0);
  if (cards.size > 0) {
    for (const local of snapshot.values()) {
      if (local.type === 'node' && !local.deleted && cards.has(local.bookId)) cards.set(local.bookId, cards.get(local.bookId)! + 1);
    }
    for (const record of fitting) {
      if (record.type === 'node' && record.deleted && isLive(snapshot.get(recordKey(record))) && cards.has(record.bookId)) {
        cards.set(record.bookId, cards.get(record.bookId)! - 1);
      }
    }
  }
  // The book's own card at the root comes on top of the cards a map may hold.
  const mostCards = maxMapCards + 1;
  const kept: SyncRecord[] = [];
  for (const record of fitting) {
    if (isNewCard(record)) {
      const count = cards.get(record.bookId)!;
      if (count >= mostCards) {
        leaveOut(record);
        continue;
      }
      cards.set(record.bookId, count + 1);
    }
    kept.push(record);
  }

  for (const bookId of leftOut.keys()) {
    const title = titleIn(snapshot.get(`book:${bookId}`)) ?? titleIn(pulledBooks.get(bookId)) ?? bookId;
    leftOut.set(bookId, title);
  }
  return { kept, leftOut };
}

// The books the reader was told of while the page runs, by account: each pull
// leaves the same records out again, and the reader hears of a book once.
const told = new Set<string>();

/** The sentence naming the books of `leftOut` not named to this account before, or null. */
export function leftOutNotice(userId: string, leftOut: LeftOut): string | null {
  const titles: string[] = [];
  for (const [bookId, title] of leftOut) {
    const key = `${userId}:${bookId}`;
    if (told.has(key)) continue;
    told.add(key);
    titles.push(title);
  }
  return titles.length > 0 ? translate('sync.pulledBeyondBounds', { p0: titles.join(', ') }) : null;
}
