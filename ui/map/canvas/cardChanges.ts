// React Flow reports the measuring and the dragging of the few cards it
// holds; on a large map its own `applyNodeChanges` walks every card of the
// map for them, and copies each card's place into a new list, on every report.

import { applyNodeChanges, type NodeDimensionChange, type NodePositionChange } from '@xyflow/react';
import type { CardNode } from './cards';

export type CardChange = NodePositionChange | NodeDimensionChange;

/**
 * What `applyNodeChanges` makes of `cards`, for the cards' own changes
 * (places and sizes), for a list of distinct ids: each changed card is found
 * by `indexOf` (-1 when the list has none) and copied, the others stay the
 * objects they were.
 */
export function applyCardChanges(
  changes: readonly CardChange[],
  cards: readonly CardNode[],
  indexOf: (cards: readonly CardNode[], id: string) => number,
): CardNode[] {
  const next = cards.slice();
  for (const change of changes) {
    const at = indexOf(cards, change.id);
    // The library's own rules for each kind of change, on a list of the one card.
    if (at >= 0) next[at] = applyNodeChanges([change], [next[at]!])[0]!;
  }
  return next;
}
