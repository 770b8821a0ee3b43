// Two devices may move two cards under each other at about the same time
// (one puts X under Y, the other Y under X). Each move alone is sound; together
// they close a cycle of parent links, whose cards hang off nothing on the map.
// Every device breaks such a cycle the same way, from what all of them come to
// hold alike (the cards and their records): the newer moves stand, and the card
// whose move is the oldest on the cycle goes to the book's main root, keeping
// its order. After the devices have synchronised they show the same map, with
// every card on it.
import { cycleClosedBy } from '../core/treeCycles';
import { isNewerRecord } from '../store/recordOrder';
import type { MapNode, SyncRecord } from '../store/types';

export type MoveStamp = Pick<SyncRecord, 'updatedAt' | 'changeId'>;

const unstamped: MoveStamp = { updatedAt: 0, changeId: '' };

/** The older of two moves: the earlier stamp, then the smaller change id, then the smaller card id. */
function isOlderMove(a: MapNode, aStamp: MoveStamp, b: MapNode, bStamp: MoveStamp): boolean {
  if (isNewerRecord(bStamp, aStamp)) return true;
  if (isNewerRecord(aStamp, bStamp)) return false;
  return a.id < b.id;
}

/** The main root the giving way card goes to: the first root that is not independent, by id; none leaves it a root. */
function mainRootId(cards: ReadonlyMap<string, MapNode>, cycle: readonly MapNode[]): string | null {
  const onCycle = new Set(cycle.map((card) => card.id));
  let root: string | null = null;
  for (const card of cards.values()) {
    if (card.parentId !== null || card.independent === true || onCycle.has(card.id)) continue;
    if (root === null || card.id < root) root = card.id;
  }
  return root;
}

/**
 * Where the cards go when `incoming` takes the place of the card of its id:
 * null when it closes no cycle; otherwise the card that gives way, moved to
 * the main root (`incoming` itself, or a card already on the map). `stampOf`
 * gives each card's move, by the record that put it where it is.
 */
export function breakCycle(
  cards: ReadonlyMap<string, MapNode>,
  incoming: MapNode,
  stampOf: (cardId: string) => MoveStamp | undefined,
): MapNode | null {
  const cycle = cycleClosedBy(cards, incoming);
  if (cycle.length === 0) return null;
  let oldest = cycle[0]!;
  let oldestStamp = stampOf(oldest.id) ?? unstamped;
  for (const card of cycle.slice(1)) {
    const stamp = stampOf(card.id) ?? unstamped;
    if (isOlderMove(card, stamp, oldest, oldestStamp)) {
      oldest = card;
      oldestStamp = stamp;
    }
  }
  return { ...oldest, parentId: mainRootId(cards, cycle) };
}
