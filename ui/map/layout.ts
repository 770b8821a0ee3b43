// The left-to-right tree layout: each root's tree in a block of slots, each
// node centred in the span of its children.
import type { MapNode } from '../store/types';
import type { Point } from './mapTypes';
import { byId, childrenIndex, visibleNodes } from './tree';

export const columnStart = 48;
export const columnStep = 325;
export const topMargin = 48;
export const minimumCardHeight = 92;
export const slotGap = 28;
export const cardWidth = 220;

export function layoutTree(
  nodes: readonly MapNode[],
  anchor?: Point | null,
  heights?: ReadonlyMap<string, number> | null,
): Map<string, Point> {
  const ids = byId(nodes);
  const children = childrenIndex(nodes);
  const roots = nodes.filter((node) => node.parentId === null || !ids.has(node.parentId));
  const spans = new Map<string, number>();
  const height = (id: string) => Math.max(minimumCardHeight, heights?.get(id) ?? minimumCardHeight);

  // Spans bottom-up; a node reached twice (only on corrupt data) keeps its first span.
  const spanOf = (root: MapNode): number => {
    const stack: { node: MapNode; expanded: boolean }[] = [{ node: root, expanded: false }];
    while (stack.length > 0) {
      const top = stack[stack.length - 1]!;
      if (spans.has(top.node.id)) {
        stack.pop();
        continue;
      }
      const group = children.get(top.node.id) ?? [];
      if (!top.expanded) {
        top.expanded = true;
        for (const child of group) if (!spans.has(child.id)) stack.push({ node: child, expanded: false });
        continue;
      }
      stack.pop();
      let total = 0;
      for (const [index, child] of group.entries()) total += (index > 0 ? slotGap : 0) + (spans.get(child.id) ?? 0);
      spans.set(top.node.id, Math.max(height(top.node.id), total));
    }
    return spans.get(root.id) ?? 0;
  };

  const positions = new Map<string, Point>();
  const place = (root: MapNode, rootTop: number) => {
    const stack: { node: MapNode; depth: number; top: number }[] = [{ node: root, depth: 0, top: rootTop }];
    while (stack.length > 0) {
      const { node, depth, top } = stack.pop()!;
      if (positions.has(node.id)) continue;
      const span = spans.get(node.id) ?? height(node.id);
      positions.set(node.id, { x: columnStart + columnStep * depth, y: topMargin + top + (span - height(node.id)) / 2 });
      const group = (children.get(node.id) ?? []).filter((child) => !positions.has(child.id));
      let used = 0;
      for (const [index, child] of group.entries()) used += (index > 0 ? slotGap : 0) + (spans.get(child.id) ?? 0);
      let running = top + (span - used) / 2;
      for (const child of group) {
        stack.push({ node: child, depth: depth + 1, top: running });
        running += (spans.get(child.id) ?? 0) + slotGap;
      }
    }
  };

  let top = 0;
  for (const root of roots) {
    const span = spanOf(root);
    place(root, top);
    top += span + slotGap;
  }

  const first = roots[0] ? positions.get(roots[0].id) : undefined;
  if (anchor && first) {
    const dx = anchor.x - first.x;
    const dy = anchor.y - first.y;
    for (const [id, point] of positions) positions.set(id, { x: point.x + dx, y: point.y + dy });
  }
  return positions;
}

/**
 * Every visible node gets its layout position; hidden ones keep the one they
 * had. A node already at its place stays the same object, so that what an
 * edit did not move reads as untouched further on.
 */
export function layoutAllNodes(nodes: readonly MapNode[]): MapNode[] {
  const positions = layoutTree(visibleNodes(nodes), { x: 0, y: 0 });
  return nodes.map((node) => {
    const position = positions.get(node.id);
    if (!position || (node.position?.x === position.x && node.position.y === position.y)) return node;
    return { ...node, position };
  });
}
