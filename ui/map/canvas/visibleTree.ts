// The visible part of the map and its shape. Most edits change what a card
// says and not where it hangs (a title, a colour, a note): the visible list is
// then the last one with the new node objects, and the layout and the edges,
// which depend on the shape alone, stay as they are. Finding the visible
// nodes, laying them out and joining them again grows with the whole map.

import type { MapNode } from '../../store/types';
import { visibleNodes } from '../tree';

export interface VisibleTree {
  nodes: readonly MapNode[];
  focusId: string | null;
  /** The visible nodes in tree order. */
  visible: MapNode[];
  /** Where each visible node stands in `nodes`. */
  indexes: number[];
  /** Changes whenever the shape does: which cards show, under which parent, in which order. */
  shape: number;
}

/** Same ids in the same order, each under the same parent, in the same place among its siblings, folded alike. */
export function sameShape(before: readonly MapNode[], after: readonly MapNode[]): boolean {
  if (before.length !== after.length) return false;
  for (let index = 0; index < before.length; index += 1) {
    const was = before[index]!;
    const node = after[index]!;
    if (was === node) continue;
    if (
      was.id !== node.id ||
      was.parentId !== node.parentId ||
      was.order !== node.order ||
      (was.collapsed === true) !== (node.collapsed === true)
    ) {
      return false;
    }
  }
  return true;
}

export function nextVisibleTree(last: VisibleTree | null, nodes: readonly MapNode[], focusId: string | null): VisibleTree {
  if (last && last.focusId === focusId && sameShape(last.nodes, nodes)) {
    if (last.nodes === nodes) return last;
    return { ...last, nodes, visible: last.indexes.map((index) => nodes[index]!) };
  }
  const visible = visibleNodes(nodes, focusId);
  const at = new Map<MapNode, number>();
  nodes.forEach((node, index) => at.set(node, index));
  return { nodes, focusId, visible, indexes: visible.map((node) => at.get(node)!), shape: (last?.shape ?? 0) + 1 };
}
