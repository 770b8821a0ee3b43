// While the reader adds excerpts one by one, the map must not jump under the
// pointer: when the only change is one new card, the cards already shown stay
// where they are and only the new one takes its place from the layout.

import type { MapNode } from '../../store/types';
import { minimumCardHeight } from '../layout';

export interface PlacedCard {
  id: string;
  position: { x: number; y: number };
}

/** What one rebuild leaves for the next. */
export interface RebuildMemory {
  visibleIds: ReadonlySet<string>;
  /** Every node of the list, visible or not, with its `collapsed`. */
  collapsed: ReadonlyMap<string, boolean>;
}

export function rememberRebuild(visibleIds: Iterable<string>, nodes: readonly MapNode[]): RebuildMemory {
  return {
    visibleIds: new Set(visibleIds),
    collapsed: new Map(nodes.map((node) => [node.id, node.collapsed === true])),
  };
}

/** True when the change since the last rebuild is exactly one card added. */
export function isSingleAddition(
  built: readonly { id: string }[],
  shown: readonly { id: string }[],
  nodes: readonly MapNode[],
  memory: RebuildMemory | null,
): boolean {
  if (!memory || shown.length === 0) return false;
  let added = 0;
  for (const node of nodes) {
    const before = memory.collapsed.get(node.id);
    if (before === undefined) added += 1;
    else if (before !== (node.collapsed === true)) return false;
  }
  if (added !== 1 || built.length <= memory.visibleIds.size) return false;
  const builtIds = new Set(built.map((card) => card.id));
  for (const id of memory.visibleIds) if (!builtIds.has(id)) return false;
  return true;
}

/** The built cards, each card already shown at the place it is shown. */
export function keepPlaces<Card extends PlacedCard>(built: Card[], shown: readonly PlacedCard[]): Card[] {
  const previous = new Map(shown.map((card) => [card.id, card.position]));
  return built.map((card) => {
    const position = previous.get(card.id);
    return position ? { ...card, position } : card;
  });
}

/**
 * The built cards (at their layout positions), with the cards already shown
 * kept in place when the change is a single addition.
 */
export function holdPositions<Card extends PlacedCard>(
  built: Card[],
  shown: readonly PlacedCard[],
  nodes: readonly MapNode[],
  memory: RebuildMemory | null,
): Card[] {
  return isSingleAddition(built, shown, nodes, memory) ? keepPlaces(built, shown) : built;
}

export interface SizedCard extends PlacedCard {
  measured?: { height?: number };
}

/**
 * Whether two cards of one column overlap, each as high as React Flow measured
 * it (the least card height until then). Held places may come to overlap when
 * a card grows once measured, as an image card does when its image loads.
 */
export function cardsOverlap(cards: readonly SizedCard[]): boolean {
  return !stackedInOrder(cards) && overlapInColumn(cards);
}

const bottomOf = (card: SizedCard) => card.position.y + Math.max(minimumCardHeight, card.measured?.height ?? minimumCardHeight);

/**
 * True when each card of a column starts at or below the bottom of every card
 * before it in the list, so none overlap: what tree order gives for cards at
 * their places. One pass with nothing to sort, run on every rebuild while
 * cards hold their places; any other order is left to the full check.
 */
function stackedInOrder(cards: readonly SizedCard[]): boolean {
  // The columns seen, a handful: their x and the lowest bottom in each.
  const xs: number[] = [];
  const bottoms: number[] = [];
  for (const card of cards) {
    const x = card.position.x;
    let column = xs.indexOf(x);
    if (column < 0) {
      column = xs.length;
      xs.push(x);
      bottoms.push(-Infinity);
    }
    if (card.position.y < bottoms[column]!) return false;
    bottoms[column] = Math.max(bottoms[column]!, bottomOf(card));
  }
  return true;
}

function overlapInColumn(cards: readonly SizedCard[]): boolean {
  const columns = new Map<number, { top: number; bottom: number }[]>();
  for (const card of cards) {
    const span = { top: card.position.y, bottom: bottomOf(card) };
    const column = columns.get(card.position.x);
    if (column) column.push(span);
    else columns.set(card.position.x, [span]);
  }
  for (const column of columns.values()) {
    column.sort((a, b) => a.top - b.top);
    let bottom = -Infinity;
    for (const span of column) {
      if (span.top < bottom) return true;
      bottom = Math.max(bottom, span.bottom);
    }
  }
  return false;
}
