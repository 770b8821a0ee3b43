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
  return layoutInTreeOrder(nodes, anchor, heights) ?? layoutByWalk(nodes, anchor, heights);
}

const heightOf = (heights: ReadonlyMap<string, number> | null | undefined, id: string) =>
  Math.max(minimumCardHeight, heights?.get(id) ?? minimumCardHeight);

/**
 * `layoutTree` for a list already in tree order (what `visibleNodes` gives):
 * every card after its parent, each branch in one run, siblings by `order`.
 * Every edit of a large map lays out the visible list again, so this pass
 * works by list index, with no lookups by id past the first, no sorting and
 * no allocation per card beyond its point. The sums run in the walk's own
 * order, so the places are the very same numbers. Null for any other list
 * (cycles, repeated ids, another order), which the walk handles.
 */
export function layoutInTreeOrder(
  nodes: readonly MapNode[],
  anchor: Point | null | undefined,
  heights: ReadonlyMap<string, number> | null | undefined,
): Map<string, Point> | null {
  const count = nodes.length;
  const at = new Map<string, number>();
  for (let index = 0; index < count; index += 1) {
    const id = nodes[index]!.id;
    if (at.has(id)) return null;
    at.set(id, index);
  }
  const parent = new Int32Array(count);
  const firstChild = new Int32Array(count).fill(-1);
  const lastChild = new Int32Array(count).fill(-1);
  const nextSibling = new Int32Array(count).fill(-1);
  const depth = new Int32Array(count);
  // The branch the list is in: each card's parent must be on it.
  const path: number[] = [];
  for (let index = 0; index < count; index += 1) {
    const node = nodes[index]!;
    const up = node.parentId === null ? -1 : (at.get(node.parentId) ?? -1);
    parent[index] = up;
    if (up < 0) {
      path.length = 0;
    } else {
      if (up >= index) return null;
      while (path.length > 0 && path[path.length - 1] !== up) path.pop();
      if (path.length === 0) return null;
      const before = lastChild[up]!;
      if (before < 0) firstChild[up] = index;
      else if (nodes[before]!.order <= node.order) nextSibling[before] = index;
      else return null;
      lastChild[up] = index;
      depth[index] = depth[up]! + 1;
    }
    path.push(index);
  }

  const height = new Float64Array(count);
  for (let index = 0; index < count; index += 1) height[index] = heightOf(heights, nodes[index]!.id);
  // A card's span and the span its children take; children come after their parent.
  const span = new Float64Array(count);
  const used = new Float64Array(count);
  for (let index = count - 1; index >= 0; index -= 1) {
    let total = 0;
    for (let child = firstChild[index]!, first = true; child >= 0; child = nextSibling[child]!, first = false) {
      total += (first ? 0 : slotGap) + span[child]!;
    }
    used[index] = total;
    span[index] = Math.max(height[index]!, total);
  }

  const top = new Float64Array(count);
  let rootTop = 0;
  let dx = 0;
  let dy = 0;
  const positions = new Map<string, Point>();
  for (let index = 0; index < count; index += 1) {
    if (parent[index]! < 0) {
      top[index] = rootTop;
      rootTop += span[index]! + slotGap;
    }
    const x = columnStart + columnStep * depth[index]!;
    const y = topMargin + top[index]! + (span[index]! - height[index]!) / 2;
    if (index === 0 && anchor) {
      dx = anchor.x - x;
      dy = anchor.y - y;
    }
    positions.set(nodes[index]!.id, anchor ? { x: x + dx, y: y + dy } : { x, y });
    let running = top[index]! + (span[index]! - used[index]!) / 2;
    for (let child = firstChild[index]!; child >= 0; child = nextSibling[child]!) {
      top[child] = running;
      running += span[child]! + slotGap;
    }
  }
  return positions;
}

/** The layout of any list: roots found, children sorted, corrupt links (cycles, repeated ids) survived. */
export function layoutByWalk(
  nodes: readonly MapNode[],
  anchor?: Point | null,
  heights?: ReadonlyMap<string, number> | null,
): Map<string, Point> {
  const ids = byId(nodes);
  const children = childrenIndex(nodes);
  const roots = nodes.filter((node) => node.parentId === null || !ids.has(node.parentId));
  const spans = new Map<string, number>();
  const height = (id: string) => heightOf(heights, id);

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
