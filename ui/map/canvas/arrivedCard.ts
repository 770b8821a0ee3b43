// Which card an edit brought to a new place, so the canvas can show it: a card
// added, pasted, moved under another, or brought back by undo. Several
// unrelated arrivals at once (a synchronisation bringing another device's
// work) name none: the view should not jump for changes the reader did not make.

import type { MapNode } from '../../store/types';

/**
 * The one card that is new in `next` or has a new parent there, taken with
 * the cards that arrived beneath it; null when nothing arrived, when the
 * arrivals are more than one subtree, or when there is nothing to compare with.
 */
export function arrivedCard(previous: readonly MapNode[] | null, next: readonly MapNode[]): string | null {
  if (previous === null || previous === next) return null;
  const parentBefore = new Map<string, string | null>();
  for (const node of previous) parentBefore.set(node.id, node.parentId);
  const arrived = new Set<string>();
  for (const node of next) {
    const before = parentBefore.get(node.id);
    if (before === undefined || before !== node.parentId) arrived.add(node.id);
  }
  let top: string | null = null;
  for (const node of next) {
    if (!arrived.has(node.id) || (node.parentId !== null && arrived.has(node.parentId))) continue;
    if (top !== null) return null;
    top = node.id;
  }
  return top;
}
