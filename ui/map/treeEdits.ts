// Operations that give a book's node list a new shape. Each returns a new
// list and leaves its input as it was.
import type { Book, MapNode } from '../store/types';
import { layoutTree } from './layout';
import type { ExcerptDraft } from './mapTypes';
import { excerptTitle } from './titles';
import { byId, canMoveUnder, childrenOf, knownIndexOf, nextOrder, subtreeIds, unlinkedLeafAt, visibleNodes, withoutPosition } from './tree';

function newId(): string {
  return crypto.randomUUID();
}

/** The book's main root; the edit that commits it stamps its `updatedAt`. */
export function createMainRoot(book: Pick<Book, 'id' | 'title'>, now = Date.now(), id = newId()): MapNode {
  return { id, bookId: book.id, parentId: null, order: 0, title: book.title, createdAt: now, updatedAt: now };
}

/**
 * Puts the node last among the target's children and shows them, as a move
 * into a card does. One pass over the list: a move on a large map is timed
 * by the reader's hand.
 */
export function moveUnder(nodes: readonly MapNode[], id: string, targetId: string): MapNode[] {
  if (!canMoveUnder(nodes, id, targetId)) return [...nodes];
  const next = nodes.slice();
  const moved: number[] = [];
  // The last-order rule over the target's children, as `nextOrder` has it.
  let greatest = -1;
  for (let index = 0; index < next.length; index += 1) {
    const node = next[index]!;
    if (node.parentId === targetId && node.order > greatest) greatest = node.order;
    if (node.id === id) moved.push(index);
    else if (node.id === targetId) next[index] = { ...node, collapsed: false };
  }
  const order = greatest + 1;
  for (const index of moved) next[index] = { ...next[index]!, parentId: targetId, independent: false, order };
  return next;
}

/** Shows the target's children, as a paste or a move into it does. */
export function expandNode(nodes: readonly MapNode[], id: string): MapNode[] {
  return nodes.map((node) => (node.id === id ? { ...node, collapsed: false } : node));
}

/** Copies of the node and its descendants, the copy of the node first. */
export function cloneSubtree(nodes: readonly MapNode[], id: string, newParentId: string, now = Date.now()): MapNode[] {
  const source = nodes.find((node) => node.id === id);
  if (!source) return [];
  const copies: MapNode[] = [];
  const seen = new Set<string>();
  const stack: { node: MapNode; parentId: string }[] = [{ node: source, parentId: newParentId }];
  while (stack.length > 0) {
    const { node, parentId } = stack.pop()!;
    if (seen.has(node.id)) continue;
    seen.add(node.id);
    const copy: MapNode = { ...withoutPosition(structuredClone(node)), id: newId(), parentId, independent: false, links: [], createdAt: now };
    copies.push(copy);
    const children = childrenOf(nodes, node.id);
    for (let i = children.length - 1; i >= 0; i -= 1) stack.push({ node: children[i]!, parentId: copy.id });
  }
  return copies;
}

export interface PastedCopy {
  nodes: MapNode[];
  rootId: string;
}

export function pasteCopy(nodes: readonly MapNode[], sourceId: string, targetId: string, now = Date.now()): PastedCopy | null {
  const ids = byId(nodes);
  const source = ids.get(sourceId);
  const target = ids.get(targetId);
  if (!source || !target || source.bookId !== target.bookId) return null;
  const order = nextOrder(childrenOf(nodes, targetId));
  const copies = cloneSubtree(nodes, sourceId, targetId, now);
  copies[0] = { ...copies[0]!, order };
  return { nodes: [...expandNode(nodes, targetId), ...copies], rootId: copies[0].id };
}

export function detachNode(nodes: readonly MapNode[], id: string): MapNode[] {
  const node = nodes.find((candidate) => candidate.id === id);
  if (!node || node.parentId === null) return [...nodes];
  const order = nextOrder(nodes.filter((candidate) => candidate.parentId === null));
  return nodes.map((candidate) => (candidate.id === id ? { ...candidate, parentId: null, independent: true, order } : candidate));
}

/**
 * Removes the node's subtree and every link to a removed node. A leaf, the
 * card most often deleted, takes one walk of the list rather than three.
 */
export function removeSubtree(nodes: readonly MapNode[], id: string): MapNode[] {
  const leafAt = unlinkedLeafAt(nodes, id);
  if (leafAt >= 0) return withoutAt(nodes, leafAt);
  const kept: MapNode[] = [];
  for (const node of nodes) {
    if (node.parentId === id) return removeBranch(nodes, id);
    if (node.id === id) continue;
    kept.push(node.links?.includes(id) ? { ...node, links: node.links.filter((link) => link !== id) } : node);
  }
  return kept;
}

/** The list without the node at the index, copied whole rather than walked. */
function withoutAt(nodes: readonly MapNode[], at: number): MapNode[] {
  const kept = nodes.slice();
  kept.splice(at, 1);
  return kept;
}

function removeBranch(nodes: readonly MapNode[], id: string): MapNode[] {
  const removed = new Set(subtreeIds(nodes, id));
  return nodes
    .filter((node) => !removed.has(node.id))
    .map((node) =>
      node.links?.some((link) => removed.has(link)) ? { ...node, links: node.links.filter((link) => !removed.has(link)) } : node,
    );
}

export function insertExcerpt(
  nodes: readonly MapNode[],
  bookId: string,
  selectedId: string | null,
  draft: ExcerptDraft,
  id: string,
  createdAt: number,
): MapNode[] {
  const own = nodes.filter((node) => node.bookId === bookId);
  const ownIds = byId(own);
  const mainRoot = own.find((node) => node.parentId === null && node.independent !== true);
  const selected = selectedId === null ? undefined : ownIds.get(selectedId);
  const parentId =
    selected?.parentId != null && ownIds.has(selected.parentId) ? selected.parentId : (mainRoot?.id ?? null);
  // After the last sibling, not at the sibling count: once a sibling was deleted the count
  // can equal another card's order, and equal orders fall back to the store's row order.
  const order = nextOrder(own.filter((node) => node.parentId === parentId));
  const node: MapNode = {
    id,
    bookId,
    parentId,
    order,
    independent: parentId === null,
    title: excerptTitle(draft.quote, draft.title),
    quote: draft.quote,
    locator: structuredClone(draft.locator),
    color: draft.color,
    createdAt,
    updatedAt: createdAt,
  };
  if (draft.image !== undefined) node.image = draft.image;
  if (draft.note !== undefined) node.note = draft.note;
  if (draft.highlightStyle !== undefined) node.highlightStyle = draft.highlightStyle;

  const expand = new Set<string>();
  const seen = new Set<string>();
  let ancestorId = parentId;
  while (ancestorId !== null && !seen.has(ancestorId)) {
    seen.add(ancestorId);
    const ancestor = ownIds.get(ancestorId);
    if (!ancestor) break;
    if (ancestor.collapsed === true) expand.add(ancestorId);
    ancestorId = ancestor.parentId;
  }
  const list = nodes.map((candidate) => (expand.has(candidate.id) ? { ...candidate, collapsed: false } : candidate));
  return [...list, node];
}

/** Puts the node among the siblings at the index and numbers the siblings 0, 1, 2, … */
export function insertSibling(nodes: readonly MapNode[], siblings: readonly MapNode[], node: MapNode, index: number): MapNode[] {
  const list = [...siblings];
  list.splice(index, 0, node);
  const orders = new Map(list.map((sibling, position) => [sibling.id, position]));
  return nodes.map((candidate) => {
    const order = orders.get(candidate.id);
    return order === undefined || candidate.order === order ? candidate : { ...candidate, order };
  });
}

export function moveSibling(nodes: readonly MapNode[], id: string, delta: -1 | 1): MapNode[] {
  const node = nodes.find((candidate) => candidate.id === id);
  if (!node || node.parentId === null) return [...nodes];
  const siblings = childrenOf(nodes, node.parentId);
  const index = siblings.findIndex((sibling) => sibling.id === id);
  const next = index + delta;
  if (next < 0 || next >= siblings.length) return [...nodes];
  return insertSibling(
    nodes,
    siblings.filter((sibling) => sibling.id !== id),
    node,
    next,
  );
}

/** Re-places the node among its siblings at the height where it was dropped. */
export function dropReorder(nodes: readonly MapNode[], id: string, dropY: number, focusId?: string | null): MapNode[] {
  const node = nodes.find((candidate) => candidate.id === id);
  if (!node || node.parentId === null || !Number.isFinite(dropY)) return [...nodes];
  const siblings = childrenOf(nodes, node.parentId).filter((sibling) => sibling.id !== id);
  const positions = layoutTree(visibleNodes(nodes, focusId), { x: 0, y: 0 });
  const index = siblings.findIndex((sibling) => (positions.get(sibling.id)?.y ?? 0) > dropY);
  return insertSibling(nodes, siblings, node, index === -1 ? siblings.length : index);
}

/** Applies field changes to one node; a field given as undefined is removed. */
export function updateFields(nodes: readonly MapNode[], id: string, fields: Partial<MapNode>): MapNode[] {
  const at = knownIndexOf(nodes, id);
  if (at >= 0) {
    const next = nodes.slice();
    next[at] = withFields(nodes[at]!, fields);
    return next;
  }
  return nodes.map((node) => (node.id === id ? withFields(node, fields) : node));
}

function withFields(node: MapNode, fields: Partial<MapNode>): MapNode {
  const next: MapNode = { ...node };
  // A palette colour replaces one taken over from an imported package.
  if (fields.color) {
    delete next.sourceColor;
    delete next.sourceStyle;
  }
  for (const [key, value] of Object.entries(fields) as [keyof MapNode, unknown][]) {
    if (key === 'id') continue;
    if (value === undefined) delete next[key];
    else (next as unknown as Record<string, unknown>)[key] = value;
  }
  return next;
}
