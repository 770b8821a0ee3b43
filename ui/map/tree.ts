// Reading the forest that `parentId` and `order` describe. Stored data may
// hold a cycle of parent links (two devices moving two cards under each other),
// so every walk here remembers where it has been and ends.
import type { MapNode } from '../store/types';

// A list is never changed once made (every operation returns a new one), so
// its lookup is built once however many steps of one edit ask for it: a move
// checks the same list before it is queued, as its transform and as it is made.
const lookups = new WeakMap<readonly MapNode[], ReadonlyMap<string, MapNode>>();

export function byId(nodes: readonly MapNode[]): ReadonlyMap<string, MapNode> {
  let ids = lookups.get(nodes);
  if (ids === undefined) {
    // Set one by one: a pair made for each card first costs as much again on a large map.
    const made = new Map<string, MapNode>();
    for (const node of nodes) made.set(node.id, node);
    ids = made;
    lookups.set(nodes, ids);
  }
  return ids;
}

// Lists known to repeat no id, kept after their lookup was handed on: an
// undo compares the lists of an edit long after the edit made them.
const distinct = new WeakSet<readonly MapNode[]>();

/**
 * `ids`, the lookup of `from` brought up to date in place for `to` by an edit
 * of a few of its nodes, is `to`'s lookup from now on: the next edit needs
 * none built for the whole list. `from` no longer has one, as the lookup no
 * longer describes it. Neither list repeats an id.
 */
export function handOnLookup(
  from: readonly MapNode[],
  to: readonly MapNode[],
  ids: ReadonlyMap<string, MapNode>,
  change: { gone: readonly MapNode[]; come: readonly MapNode[] },
): void {
  lookups.delete(from);
  lookups.set(to, ids);
  distinct.add(from);
  distinct.add(to);
  const counted = counts.get(from);
  if (counted === undefined) return;
  counts.delete(from);
  for (const node of change.gone) countNode(counted, node, -1);
  for (const node of change.come) countNode(counted, node, 1);
  counts.set(to, counted);
}

/** How many nodes of a list name each id as their parent, and how many links point at each id. */
interface ListCounts {
  children: Map<string, number>;
  linked: Map<string, number>;
}

// Kept like the lookups: built once for a list, then handed on with its lookup
// by each edit, so that removing a leaf of a large map looks at no other card.
const counts = new WeakMap<readonly MapNode[], ListCounts>();

function countOne(table: Map<string, number>, id: string, by: number): void {
  const count = (table.get(id) ?? 0) + by;
  if (count === 0) table.delete(id);
  else table.set(id, count);
}

function countNode(counted: ListCounts, node: MapNode, by: number): void {
  if (node.parentId !== null) countOne(counted.children, node.parentId, by);
  if (node.links) for (const link of node.links) countOne(counted.linked, link, by);
}

function countsOf(nodes: readonly MapNode[]): ListCounts {
  let counted = counts.get(nodes);
  if (counted === undefined) {
    counted = { children: new Map(), linked: new Map() };
    for (const node of nodes) countNode(counted, node, 1);
    counts.set(nodes, counted);
  }
  return counted;
}

/**
 * Where the one node of the id stands in a list known to repeat no id, by its
 * lookup: -1 when the list has no lookup (its walks are then no dearer than
 * building one) or holds no node of the id.
 */
export function knownIndexOf(nodes: readonly MapNode[], id: string): number {
  const node = knownDistinct(nodes) ? lookups.get(nodes)?.get(id) : undefined;
  // A search for the object alone, which reads no card.
  return node === undefined ? -1 : nodes.indexOf(node);
}

/**
 * Where the node stands when it is a leaf no link points at, in a list with
 * a lookup: what removing it takes is then known without a walk. -1 otherwise.
 */
export function unlinkedLeafAt(nodes: readonly MapNode[], id: string): number {
  const at = knownIndexOf(nodes, id);
  if (at < 0) return -1;
  const counted = countsOf(nodes);
  return counted.children.has(id) || counted.linked.has(id) ? -1 : at;
}

/** True when the list is known, without a walk, to repeat no id; false when that is not known. */
export function knownDistinct(nodes: readonly MapNode[]): boolean {
  return distinct.has(nodes) || lookups.get(nodes)?.size === nodes.length;
}

/** The list's lookup when one was built or handed on already, rather than one built now. */
export function knownById(nodes: readonly MapNode[]): ReadonlyMap<string, MapNode> | undefined {
  return lookups.get(nodes);
}

/** Whether a node of the id is in the list: by its lookup when it has one, else along the list. */
export function holdsNode(nodes: readonly MapNode[], id: string): boolean {
  return lookups.get(nodes)?.has(id) ?? nodes.some((node) => node.id === id);
}

/** The first root that is not independent; the one named after the book. */
export function mainRootOf(nodes: readonly MapNode[]): MapNode | undefined {
  return nodes.find((node) => node.parentId === null && node.independent !== true);
}

/** Children grouped by parent id, in list order. */
function groupByParent(nodes: readonly MapNode[]): Map<string, MapNode[]> {
  const groups = new Map<string, MapNode[]>();
  for (const node of nodes) {
    if (node.parentId === null) continue;
    const group = groups.get(node.parentId);
    if (group) group.push(node);
    else groups.set(node.parentId, [node]);
  }
  return groups;
}

/** Children grouped by parent id, each group sorted by `order` with ties in list order. */
export function childrenIndex(nodes: readonly MapNode[]): Map<string, MapNode[]> {
  const index = groupByParent(nodes);
  for (const group of index.values()) group.sort((a, b) => a.order - b.order);
  return index;
}

export function childrenOf(nodes: readonly MapNode[], parentId: string): MapNode[] {
  return nodes.filter((node) => node.parentId === parentId).sort((a, b) => a.order - b.order);
}

/** The last-order rule: one past the greatest order among the siblings, 0 without any. */
export function nextOrder(siblings: readonly MapNode[]): number {
  let greatest = -1;
  for (const node of siblings) if (node.order > greatest) greatest = node.order;
  return greatest + 1;
}

/** A root for tree order and layout: no parent, or a parent that is not in the list. */
function isTreeRoot(node: MapNode, ids: ReadonlyMap<string, MapNode>): boolean {
  return node.parentId === null || !ids.has(node.parentId);
}

/** Walks up from the target; true when the walk meets the node. */
function isAncestorOrSelf(ids: ReadonlyMap<string, MapNode>, id: string, targetId: string): boolean {
  const seen = new Set<string>();
  let current = ids.get(targetId);
  while (current && !seen.has(current.id)) {
    if (current.id === id) return true;
    seen.add(current.id);
    current = current.parentId === null ? undefined : ids.get(current.parentId);
  }
  return false;
}

function canMoveWithin(ids: ReadonlyMap<string, MapNode>, id: string, targetId: string): boolean {
  return id !== targetId && ids.has(id) && ids.has(targetId) && !isAncestorOrSelf(ids, id, targetId);
}

export function canMoveUnder(nodes: readonly MapNode[], id: string, targetId: string): boolean {
  return canMoveWithin(byId(nodes), id, targetId);
}

/** The node's id, then each child's subtree, children in list order. */
export function subtreeIds(nodes: readonly MapNode[], id: string): string[] {
  // A leaf, the card most often deleted, needs no index of every card's children.
  if (!nodes.some((node) => node.parentId === id)) return [id];
  const byParent = groupByParent(nodes);
  const result: string[] = [];
  const seen = new Set<string>();
  const stack = [id];
  while (stack.length > 0) {
    const current = stack.pop()!;
    if (seen.has(current)) continue;
    seen.add(current);
    result.push(current);
    const children = byParent.get(current) ?? [];
    for (let i = children.length - 1; i >= 0; i -= 1) stack.push(children[i]!.id);
  }
  return result;
}

export function treeOrder(nodes: readonly MapNode[]): MapNode[] {
  const ids = byId(nodes);
  const children = childrenIndex(nodes);
  const visited = new Set<string>();
  const result: MapNode[] = [];
  const visit = (start: MapNode) => {
    const stack = [start];
    while (stack.length > 0) {
      const node = stack.pop()!;
      if (visited.has(node.id)) continue;
      visited.add(node.id);
      result.push(node);
      const group = children.get(node.id) ?? [];
      for (let i = group.length - 1; i >= 0; i -= 1) stack.push(group[i]!);
    }
  };
  for (const node of nodes) if (isTreeRoot(node, ids)) visit(node);
  // Only nodes on a cycle of parent links are left.
  for (const node of nodes) visit(node);
  return result;
}

/** True when an ancestor on the walk up from the node, ending with `stopId`, is collapsed. */
function hiddenByAncestor(node: MapNode, ids: ReadonlyMap<string, MapNode>, stopId: string | null): boolean {
  const seen = new Set<string>([node.id]);
  let parentId = node.id === stopId ? null : node.parentId;
  while (parentId !== null && !seen.has(parentId)) {
    const parent = ids.get(parentId);
    if (!parent) return false;
    if (parent.collapsed === true) return true;
    if (parent.id === stopId) return false;
    seen.add(parentId);
    parentId = parent.parentId;
  }
  return false;
}

/**
 * `hiddenByAncestor` without a stop for every node of a list, each ancestor
 * walked once: what a walk up from a card found is kept for every card on the
 * way. A walk that comes round again (a cycle of parent links) keeps that its
 * cards lie on or lead into a cycle, and such a card is walked alone: where a
 * walk starts on a cycle changes where it ends.
 */
function hiddenByCollapse(ids: ReadonlyMap<string, MapNode>): (node: MapNode) => boolean {
  // From a card up to the end of its ancestors: whether one of them, or the
  // card itself, is collapsed; null when the way up comes round again.
  const above = new Map<string, boolean | null>();
  const path: string[] = [];
  return (node) => {
    path.length = 0;
    let id = node.parentId;
    let found: boolean | null | undefined;
    while (found === undefined) {
      if (id === null) found = false;
      else if (id === node.id || path.includes(id)) found = null;
      else if (above.has(id)) found = above.get(id)!;
      else {
        const card = ids.get(id);
        if (!card) {
          above.set(id, false);
          found = false;
        } else {
          path.push(id);
          id = card.parentId;
        }
      }
    }
    for (let index = path.length - 1; index >= 0; index -= 1) {
      const id = path[index]!;
      if (found !== null) found = found || ids.get(id)!.collapsed === true;
      above.set(id, found);
    }
    if (found === null) return hiddenByAncestor(node, ids, null);
    return found;
  };
}

export function visibleNodes(nodes: readonly MapNode[], focusId?: string | null): MapNode[] {
  const ids = byId(nodes);
  if (!focusId) {
    const hidden = hiddenByCollapse(ids);
    return treeOrder(nodes.filter((node) => !hidden(node)));
  }
  if (!ids.has(focusId)) return [];
  const inBranch = new Set(subtreeIds(nodes, focusId));
  return treeOrder(
    nodes.filter((node) => inBranch.has(node.id) && (node.id === focusId || !hiddenByAncestor(node, ids, focusId))),
  );
}

/** Everything the node may be moved under, in tree order. */
export function listMoveTargets(nodes: readonly MapNode[], id: string): MapNode[] {
  const ids = byId(nodes);
  if (!ids.has(id)) return [];
  return treeOrder(nodes).filter((node) => canMoveWithin(ids, id, node.id));
}

/** The card without its layout position, which the layout gives it again where it lands. */
export function withoutPosition(node: MapNode): MapNode {
  if (node.position === undefined) return node;
  const copy = { ...node };
  delete copy.position;
  return copy;
}
