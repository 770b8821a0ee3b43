// The number of children of each card in the whole list, folded ones
// included, kept from one shape of the visible tree to the next: one card
// added, removed or put under another parent changes one or two counts, which
// a copy of the last table takes over without a walk of every card.

import type { MapNode } from '../../store/types';
import type { VisibleTree } from './visibleTree';

export interface ChildCounts {
  shape: number;
  counts: ReadonlyMap<string, number>;
}

/** The number of children of each card in the whole list, folded ones included. */
export function countChildren(nodes: readonly MapNode[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const node of nodes) {
    if (node.parentId !== null) counts.set(node.parentId, (counts.get(node.parentId) ?? 0) + 1);
  }
  return counts;
}

function moveCount(counts: Map<string, number>, parentId: string | null | undefined, by: 1 | -1): void {
  if (parentId === null || parentId === undefined) return;
  const count = (counts.get(parentId) ?? 0) + by;
  if (count > 0) counts.set(parentId, count);
  else counts.delete(parentId);
}

/** The counts for `tree`: `last`'s when the shape is the same, `last`'s with the tree's one step applied when it follows. */
export function nextChildCounts(last: ChildCounts | null, tree: Pick<VisibleTree, 'nodes' | 'shape' | 'step'>): ChildCounts {
  if (last?.shape === tree.shape) return last;
  const step = tree.step;
  if (!last || !step || last.shape !== tree.shape - 1) return { shape: tree.shape, counts: countChildren(tree.nodes) };
  const counts = new Map(last.counts);
  if (step.kind === 'added') moveCount(counts, step.node.parentId, 1);
  else if (step.kind === 'removed') moveCount(counts, step.node.parentId, -1);
  else {
    moveCount(counts, step.fromParentId, -1);
    moveCount(counts, step.node.parentId, 1);
  }
  return { shape: tree.shape, counts };
}
