// The number of children of each card in the whole list, folded ones
// included. One card added, removed or put under another parent changes one
// or two counts, which a copy of the last table takes over without a walk of
// every card.

import type { MapNode } from '../../store/types';

/** The number of children of each card in the whole list, folded ones included. */
export function countChildren(nodes: readonly MapNode[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const node of nodes) {
    if (node.parentId !== null) counts.set(node.parentId, (counts.get(node.parentId) ?? 0) + 1);
  }
  return counts;
}

/** One card added, removed, or put under another parent (it had `fromParentId`). */
export interface CountedStep {
  kind: 'added' | 'removed' | 'moved';
  node: MapNode;
  fromParentId?: string | null;
}

function moveCount(counts: Map<string, number>, parentId: string | null | undefined, by: 1 | -1): void {
  if (parentId === null || parentId === undefined) return;
  const count = (counts.get(parentId) ?? 0) + by;
  if (count > 0) counts.set(parentId, count);
  else counts.delete(parentId);
}

/** The counts after the step, in a new table; `counts` stays as it was. */
export function countsAfterStep(counts: ReadonlyMap<string, number>, step: CountedStep): Map<string, number> {
  const next = new Map(counts);
  if (step.kind === 'added') moveCount(next, step.node.parentId, 1);
  else if (step.kind === 'removed') moveCount(next, step.node.parentId, -1);
  else {
    moveCount(next, step.fromParentId, -1);
    moveCount(next, step.node.parentId, 1);
  }
  return next;
}
