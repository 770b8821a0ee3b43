// A pull holds what it stores to the bounds a push holds records to: a record
// longer than one record may be could never be pushed again once the reader
// touched it, and a map past the cards a map may hold freezes the page that
// opens it (and could not be exported). What is past them is left out, the
// rest of the pull goes on, and the books it belongs to are named, so that the
// reader can be told.
import { workSlices, type WorkSlices } from '../core/pageTasks';
import { translate } from '../l10n';
import { maxCardsInMap, maxRecordCharacters, recordCharacters } from '../store/mapBounds';
import { recordKey } from '../store/recordOrder';
import type { StoredNode, SyncRecord } from '../store/types';
import { pullDecision } from './syncRecords';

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

/** A card a pull brings that the library does not hold, with the records that bring it. */
interface NewCard {
  record: SyncRecord;
  parentId: string | null;
  order: number;
}

const byPlace = (a: NewCard, b: NewCard) => a.order - b.order || (a.record.id < b.record.id ? -1 : a.record.id > b.record.id ? 1 : 0);

/**
 * The new cards of one book that fit in `room`, by whole branches: the cards
 * are walked depth first from the tops of their branches (children by their
 * order, then id), so which ones fit does not depend on the order the service
 * sent them in, and a card past the bound takes every card below it along.
 * Gives back the ids of the cards left out.
 */
function cutBranches(cards: readonly NewCard[], room: number): Set<string> {
  const byId = new Map(cards.map((card) => [card.record.id, card]));
  const children = new Map<string, NewCard[]>();
  const tops: NewCard[] = [];
  for (const card of cards) {
    if (card.parentId !== null && byId.has(card.parentId)) {
      const siblings = children.get(card.parentId);
      if (siblings) siblings.push(card);
      else children.set(card.parentId, [card]);
    } else tops.push(card);
  }
  for (const siblings of children.values()) siblings.sort(byPlace);
  tops.sort(byPlace);
  const cut = new Set<string>();
  const seen = new Set<string>();
  let left = room;
  const walk = (top: NewCard) => {
    // Each entry: a card, and whether a card above it was cut.
    const stack: [NewCard, boolean][] = [[top, false]];
    while (stack.length > 0) {
      const [card, above] = stack.pop()!;
      if (seen.has(card.record.id)) continue;
      seen.add(card.record.id);
      const out = above || left === 0;
      if (out) cut.add(card.record.id);
      else left -= 1;
      const below = children.get(card.record.id) ?? [];
      for (let i = below.length - 1; i >= 0; i -= 1) stack.push([below[i]!, out]);
    }
  };
  for (const top of tops) walk(top);
  // Cards on a cycle among themselves have no top: each of them starts one, in id order.
  for (const card of [...cards].sort(byPlace)) walk(card);
  return cut;
}

export interface Bounded {
  /** The records to take, in their order. */
  kept: SyncRecord[];
  /** The books of the records left out, each with the title to name it by. */
  leftOut: LeftOut;
  /** The records left out. */
  leftOutRecords: SyncRecord[];
}

/**
 * The records of `arrived` that keep within the bounds, and those left out.
 * `snapshot`: the local records before the pull, which give each book's cards
 * (a card the library holds has its record). `keepsBeside`: whether taking
 * the record keeps this device's version of its card beside it, as a card of
 * its own, which the map must have room for as well. A record this device
 * sent, coming back, is always taken: it is what the library holds already.
 * The page breathes between `slices` of the work.
 */
export async function withinBounds(
  arrived: readonly SyncRecord[],
  snapshot: ReadonlyMap<string, SyncRecord>,
  keepsBeside: (record: SyncRecord) => boolean = () => false,
  slices: WorkSlices = workSlices(),
): Promise<Bounded> {
  const leftOut: LeftOut = new Map();
  const leftOutRecords: SyncRecord[] = [];
  const pulledBooks = new Map<string, SyncRecord>();
  const leaveOut = (record: SyncRecord) => {
    leftOut.set(record.bookId, '');
    leftOutRecords.push(record);
  };
  const localOf = (record: SyncRecord) => snapshot.get(recordKey(record));

  const fitting: SyncRecord[] = [];
  for (const record of arrived) {
    if (slices.due()) await slices.breathe();
    if (record.type === 'book') pulledBooks.set(record.bookId, record);
    const echo = pullDecision(record, localOf(record)) === 'acknowledge';
    if (!echo && recordCharacters(record) > maxRecordCharacters) leaveOut(record);
    else fitting.push(record);
  }

  // A card new here counts against its book's map, and so does a version kept
  // beside; a card deleted in this pull makes room first.
  const isNewCard = (record: SyncRecord) => record.type === 'node' && !record.deleted && record.data !== null && !isLive(localOf(record));
  const besides = new Set(fitting.filter((record) => record.type === 'node' && keepsBeside(record)));
  const newCards = new Map<string, NewCard[]>();
  for (const record of fitting) {
    if (!isNewCard(record)) continue;
    const card = record.data as StoredNode;
    const cards = newCards.get(record.bookId);
    const entry = { record, parentId: card.parentId, order: typeof card.order === 'number' ? card.order : 0 };
    if (cards) cards.push(entry);
    else newCards.set(record.bookId, [entry]);
  }
  for (const record of besides) if (!newCards.has(record.bookId)) newCards.set(record.bookId, []);

  const cut = new Set<SyncRecord>();
  const cutIds = new Set<string>();
  if (newCards.size > 0) {
    const held = new Map<string, number>([...newCards.keys()].map((bookId) => [bookId, 0]));
    for (const local of snapshot.values()) {
      if (slices.due()) await slices.breathe();
      if (local.type === 'node' && !local.deleted && held.has(local.bookId)) held.set(local.bookId, held.get(local.bookId)! + 1);
    }
    for (const record of fitting) {
      if (record.type === 'node' && record.deleted && isLive(localOf(record)) && held.has(record.bookId)) {
        held.set(record.bookId, held.get(record.bookId)! - 1);
      }
    }
    for (const [bookId, cards] of newCards) {
      let room = Math.max(0, maxCardsInMap - held.get(bookId)!);
      // This device's own versions first: they are on no other device.
      for (const record of besides) {
        if (record.bookId !== bookId) continue;
        if (room > 0) room -= 1;
        else cut.add(record);
      }
      for (const id of cutBranches(cards, room)) cutIds.add(id);
    }
  }

  const kept: SyncRecord[] = [];
  for (const record of fitting) {
    const card = record.type === 'node' && !record.deleted ? (record.data as StoredNode | null) : null;
    // A card left out takes along the cards moved under it.
    if (cut.has(record) || cutIds.has(record.id) || (card?.parentId != null && cutIds.has(card.parentId))) leaveOut(record);
    else kept.push(record);
  }

  for (const bookId of leftOut.keys()) {
    const title = titleIn(snapshot.get(`book:${bookId}`)) ?? titleIn(pulledBooks.get(bookId)) ?? bookId;
    leftOut.set(bookId, title);
  }
  return { kept, leftOut, leftOutRecords };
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
