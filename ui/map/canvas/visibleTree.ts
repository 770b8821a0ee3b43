// The visible part of the map and its shape. Most edits change what a card
// says and not where it hangs (a title, a colour, a note): the visible list is
// then the last one with the new node objects, and the layout and the edges,
// which depend on the shape alone, stay as they are. Finding the visible
// nodes, laying them out and joining them again grows with the whole map; a
// card added at the end of the list, a leaf removed or a shown branch moved
// is put into, taken out of or moved within the last visible list instead of
// a walk of the whole tree.

import type { MapNode } from '../../store/types';
import { knownById, visibleNodes } from '../tree';
import { countChildren, countsAfterStep, type CountedStep } from './childCounts';

export interface VisibleTree {
  nodes: readonly MapNode[];
  focusId: string | null;
  /** The visible nodes in tree order. */
  visible: MapNode[];
  /** Where each visible node stands in `nodes`. */
  indexes: number[];
  /** Changes whenever the shape does: which cards show, under which parent, in which order. */
  shape: number;
  /** The one card appended to the list of the tree before (of shape `shape - 1`) and shown; else null. */
  added: string | null;
  /** The only change from the tree before (of shape `shape - 1`) is one leaf taken out of the list. */
  leafRemoved: boolean;
  /** The one card put under another parent since the tree before (of shape `shape - 1`), shown before and after; else null. */
  moved: string | null;
  /**
   * The one change from the tree before (of shape `shape - 1`), when it is
   * one of those above: the card added, the leaf removed or the card moved
   * (to another parent or among its siblings), as it is now (removed: as it was).
   */
  step: TreeStep | null;
  /** Whether no id repeats in `nodes`; null until a step needs to know. */
  distinctIds: boolean | null;
  /** The number of children of each card of `nodes`, folded ones included. */
  childCounts: ReadonlyMap<string, number>;
}

export type TreeStep =
  | (CountedStep & {
      /** A moved card's parent before the move. */
      fromParentId?: string | null;
    })
  | FoldStep;

export const isFold = (step: TreeStep): step is FoldStep => step.kind === 'folded' || step.kind === 'unfolded';

/** A shown card folded or unfolded: its shown branch left the visible list, or came into it after the card. */
export interface FoldStep {
  kind: 'folded' | 'unfolded';
  node: MapNode;
  /** The cards that left or came, in tree order. */
  branch: readonly MapNode[];
  /** Where those cards stand in the list: unfolded again at once, the branch is the one that left. */
  indexes: readonly number[];
}

/**
 * The lookup of the list's ids, when one was made already and no id repeats
 * in it: a step then finds a card by id rather than by a walk along the list.
 */
function distinctLookup(nodes: readonly MapNode[]): ReadonlyMap<string, MapNode> | null {
  const ids = knownById(nodes);
  return ids !== undefined && ids.size === nodes.length ? ids : null;
}

/** Where the node stands in the visible list, found by its place in `nodes`; -1 when not shown. */
function shownAt(indexes: readonly number[], nodes: readonly MapNode[], node: MapNode): number {
  const index = nodes.indexOf(node);
  return index < 0 ? -1 : indexes.indexOf(index);
}

/** Same id, under the same parent, in the same place among its siblings, folded alike. */
function sameNodeShape(was: MapNode, node: MapNode): boolean {
  return (
    was === node ||
    (was.id === node.id &&
      was.parentId === node.parentId &&
      was.order === node.order &&
      (was.collapsed === true) === (node.collapsed === true))
  );
}

/** Nodes `from` up to `to` of `after` have the shape of those of `before` `offset` places further on. */
function sameRun(before: readonly MapNode[], after: readonly MapNode[], from: number, to: number, offset: number): boolean {
  for (let index = from; index < to; index += 1) if (!sameNodeShape(before[index + offset]!, after[index]!)) return false;
  return true;
}

/** Same ids in the same order, each under the same parent, in the same place among its siblings, folded alike. */
export function sameShape(before: readonly MapNode[], after: readonly MapNode[]): boolean {
  return before.length === after.length && sameRun(before, after, 0, after.length, 0);
}

/**
 * The last tree with the one node appended to its list: under a shown,
 * unfolded parent it goes after the siblings of no greater order (the
 * tree's order, ties in list order) and their branches. Null when the
 * change is another, or the node would not hang under a shown card.
 */
function withOneAdded(last: VisibleTree, nodes: readonly MapNode[]): VisibleTree | null {
  const count = last.nodes.length;
  if (nodes.length !== count + 1 || !sameRun(last.nodes, nodes, 0, count, 0)) return null;
  const added = nodes[count]!;
  // A card that takes an id already there, or the missing parent of cards
  // shown as roots, changes more than its own place; so does a parent whose
  // id more than one card has (the walk takes the last of them).
  let parentAt: number;
  const ids = distinctLookup(nodes);
  if (ids !== null) {
    const parent = added.parentId === null ? undefined : ids.get(added.parentId);
    if (parent === undefined || parent === added || last.childCounts.has(added.id)) return null;
    parentAt = shownAt(last.indexes, nodes, parent);
  } else {
    let parents = 0;
    for (const node of last.nodes) {
      if (node.id === added.id || node.parentId === added.id) return null;
      if (node.id === added.parentId) parents += 1;
    }
    if (parents !== 1) return null;
    parentAt = last.visible.findIndex((node) => node.id === added.parentId);
  }
  if (parentAt < 0 || last.visible[parentAt]!.collapsed === true) return null;
  const parent = last.visible[parentAt]!;
  // The parent's branch follows it in the list, each card after its own parent.
  const branch = new Set([parent.id]);
  let at = parentAt + 1;
  for (; at < last.visible.length; at += 1) {
    const node = last.visible[at]!;
    if (node.parentId === null || !branch.has(node.parentId)) break;
    if (node.parentId === parent.id && node.order > added.order) break;
    branch.add(node.id);
  }
  const indexes = [...last.indexes.slice(0, at), count, ...last.indexes.slice(at)];
  return stepFrom(last, nodes, last.focusId, indexes, {
    added: added.id,
    leafRemoved: false,
    moved: null,
    step: { kind: 'added', node: added },
    // The new card's id is none of the others'.
    distinctIds: last.distinctIds,
  });
}

/** The last tree without one node of its list that had no children; null when the change is another. */
function withOneLeafRemoved(last: VisibleTree, nodes: readonly MapNode[]): VisibleTree | null {
  const count = nodes.length;
  if (last.nodes.length !== count + 1) return null;
  let removedAt = 0;
  while (removedAt < count && (last.nodes[removedAt] === nodes[removedAt] || last.nodes[removedAt]!.id === nodes[removedAt]!.id)) {
    removedAt += 1;
  }
  const removed = last.nodes[removedAt]!;
  if (removed.id === last.focusId) return null;
  if (!sameRun(last.nodes, nodes, 0, removedAt, 0) || !sameRun(last.nodes, nodes, removedAt, count, 1)) return null;
  // Its children would become roots, and another card of the same id would take its place.
  const ids = distinctLookup(nodes);
  // A card under itself counts among its own children.
  const children = () => (last.childCounts.get(removed.id) ?? 0) - (removed.parentId === removed.id ? 1 : 0);
  if (ids !== null ? children() > 0 || ids.has(removed.id) : nodes.some((node) => node.parentId === removed.id || node.id === removed.id)) {
    return null;
  }
  const indexes: number[] = [];
  for (const index of last.indexes) if (index !== removedAt) indexes.push(index > removedAt ? index - 1 : index);
  return stepFrom(last, nodes, last.focusId, indexes, {
    added: null,
    leafRemoved: true,
    moved: null,
    step: { kind: 'removed', node: removed },
    distinctIds: last.distinctIds === true ? true : null,
  });
}

/**
 * The card at `at` of a visible list hangs under a root: each of its
 * ancestors stands before it. A card on a cycle of parent links, or under
 * one, is shown after every tree, in an order of its own.
 */
function underRoot(card: (at: number) => MapNode, at: number, listed: (id: string) => boolean): boolean {
  let up = card(at).parentId;
  for (let before = at - 1; before >= 0 && up !== null; before -= 1) if (card(before).id === up) up = card(before).parentId;
  return up === null || !listed(up);
}

/** Where the one card whose place or fold changed stands in both lists, when that is the only change and no focus is set. */
function oneReshaped(last: VisibleTree, nodes: readonly MapNode[]): number | null {
  const count = nodes.length;
  if (last.nodes.length !== count || last.focusId !== null) return null;
  let at = 0;
  while (at < count && sameNodeShape(last.nodes[at]!, nodes[at]!)) at += 1;
  return at === count || !sameRun(last.nodes, nodes, at + 1, count, 0) ? null : at;
}

/** The ids of the card at `from` of a visible list and of its branch, which follows it (each card after its own parent), and where the branch ends. */
function branchAt(visible: readonly MapNode[], from: number): { ids: Set<string>; to: number } {
  const ids = new Set([visible[from]!.id]);
  let to = from + 1;
  while (to < visible.length) {
    const up = visible[to]!.parentId;
    if (up === null || !ids.has(up)) break;
    ids.add(visible[to]!.id);
    to += 1;
  }
  return { ids, to };
}

/**
 * `underRoot` by the lookup of a list whose ids are distinct, from the card's
 * parent up: no cycle of parent links on the way to a root or to a parent
 * the list does not hold. `own`: the card whose parent the walk takes as given.
 */
function reachesRoot(ids: ReadonlyMap<string, MapNode>, parentId: string | null, own: { id: string; parentId: string | null }): boolean {
  const seen = new Set<string>();
  for (let up = parentId; up !== null; ) {
    if (seen.has(up)) return false;
    seen.add(up);
    const card = ids.get(up);
    if (card === undefined) return true;
    up = card.id === own.id ? own.parentId : card.parentId;
  }
  return true;
}

/**
 * The last tree with one shown card put under another shown, unfolded card,
 * or in another place among its siblings: its branch, one run of the visible
 * list, is taken out and put in again after the new siblings of no greater
 * order (ties in list order) and their branches. Null when the change is
 * another, when either place is hidden, in a focus, on a root or on a cycle,
 * or when ids repeat (the walk then decides which card of an id counts).
 */
function withOneMoved(last: VisibleTree, nodes: readonly MapNode[], movedAt: number): VisibleTree | null {
  const count = nodes.length;
  const was = last.nodes[movedAt]!;
  const moved = nodes[movedAt]!;
  const parentId = moved.parentId;
  if (was.id !== moved.id || was.parentId === null || parentId === null) return null;
  if ((was.collapsed === true) !== (moved.collapsed === true)) return null;
  // The same ids as the list before: once known to be distinct they stay so.
  const lookup = distinctLookup(nodes);
  let ids: Set<string> | null = null;
  const listed = (id: string) => (ids ??= new Set(nodes.map((node) => node.id))).has(id);
  if (!(lookup !== null || (last.distinctIds ?? (listed(moved.id) && ids!.size === count)))) return null;
  const from = last.indexes.indexOf(movedAt);
  if (from < 0) return null;
  if (!(lookup !== null ? reachesRoot(lookup, was.parentId, was) : underRoot((at) => last.visible[at]!, from, listed))) return null;
  const { ids: branch, to } = branchAt(last.visible, from);
  // Under itself it would hang on a cycle, shown nowhere.
  if (branch.has(parentId)) return null;
  const indexes = [...last.indexes.slice(0, from), ...last.indexes.slice(to)];
  const parent = lookup?.get(parentId);
  const parentAt =
    lookup !== null ? (parent === undefined ? -1 : shownAt(indexes, nodes, parent)) : indexes.findIndex((index) => nodes[index]!.id === parentId);
  if (parentAt < 0 || nodes[indexes[parentAt]!]!.collapsed === true) return null;
  if (!(lookup !== null ? reachesRoot(lookup, parentId, moved) : underRoot((at) => nodes[indexes[at]!]!, parentAt, listed))) return null;
  const siblings = new Set([parentId]);
  let at = parentAt + 1;
  for (; at < indexes.length; at += 1) {
    const node = nodes[indexes[at]!]!;
    if (node.parentId === null || !siblings.has(node.parentId)) break;
    if (node.parentId === parentId && (node.order > moved.order || (node.order === moved.order && indexes[at]! > movedAt))) break;
    siblings.add(node.id);
  }
  indexes.splice(at, 0, ...last.indexes.slice(from, to));
  return stepFrom(last, nodes, null, indexes, {
    added: null,
    leafRemoved: false,
    moved: was.parentId !== parentId ? moved.id : null,
    step: { kind: 'moved', node: moved, fromParentId: was.parentId },
    distinctIds: true,
  });
}

/**
 * Where the shown cards below `id` stand in `nodes`, in tree order: each
 * card's children by `order` (ties in list order), a folded card's left out.
 * For a shown card of a list whose ids are distinct, which no cycle of parent
 * links reaches.
 */
function branchIndexes(nodes: readonly MapNode[], id: string): number[] {
  const children = new Map<string, number[]>();
  nodes.forEach((node, index) => {
    if (node.parentId === null) return;
    const group = children.get(node.parentId);
    if (group) group.push(index);
    else children.set(node.parentId, [index]);
  });
  const byOrder = (group: number[]) => group.sort((a, b) => nodes[a]!.order - nodes[b]!.order);
  const found: number[] = [];
  const stack = [...byOrder(children.get(id) ?? [])].reverse();
  while (stack.length > 0) {
    const index = stack.pop()!;
    found.push(index);
    const node = nodes[index]!;
    if (node.collapsed === true) continue;
    const group = byOrder(children.get(node.id) ?? []);
    for (let child = group.length - 1; child >= 0; child -= 1) stack.push(group[child]!);
  }
  return found;
}

/**
 * The last tree with one shown card folded (its shown branch, one run of the
 * visible list after it, taken out) or unfolded (its branch put in after it).
 * Null when the change is another, in a focus, on a card not shown or on a
 * cycle, or when ids may repeat.
 */
function withOneFolded(last: VisibleTree, nodes: readonly MapNode[], foldedAt: number): VisibleTree | null {
  const was = last.nodes[foldedAt]!;
  const node = nodes[foldedAt]!;
  if (was.id !== node.id || was.parentId !== node.parentId || was.order !== node.order) return null;
  const lookup = distinctLookup(nodes);
  if (lookup === null || !reachesRoot(lookup, node.parentId, node)) return null;
  const at = last.indexes.indexOf(foldedAt);
  if (at < 0) return null;
  const indexes = [...last.indexes];
  let branch: number[];
  if (node.collapsed === true) {
    const { to } = branchAt(last.visible, at);
    branch = indexes.splice(at + 1, to - at - 1);
  } else {
    // The list before differs from this one in the card's fold alone: the branch folded last stands where it stood.
    const before = last.step;
    branch = before?.kind === 'folded' && before.node.id === node.id ? [...before.indexes] : branchIndexes(nodes, node.id);
    indexes.splice(at + 1, 0, ...branch);
  }
  return stepFrom(last, nodes, null, indexes, {
    added: null,
    leafRemoved: false,
    moved: null,
    step: {
      kind: node.collapsed === true ? 'folded' : 'unfolded',
      node,
      branch: branch.map((index) => nodes[index]!),
      indexes: branch,
    },
    distinctIds: true,
  });
}

/** The tree one step on from `last`: the nodes at `indexes` shown, and what the step changed. */
function stepFrom(
  last: VisibleTree,
  nodes: readonly MapNode[],
  focusId: string | null,
  indexes: number[],
  change: Pick<VisibleTree, 'added' | 'leafRemoved' | 'moved' | 'distinctIds'> & { step: TreeStep },
): VisibleTree {
  const step = change.step;
  return {
    nodes,
    focusId,
    visible: indexes.map((index) => nodes[index]!),
    indexes,
    shape: last.shape + 1,
    ...change,
    // Folding moves no card to another parent.
    childCounts: isFold(step) ? last.childCounts : countsAfterStep(last.childCounts, step),
  };
}

export function nextVisibleTree(last: VisibleTree | null, nodes: readonly MapNode[], focusId: string | null): VisibleTree {
  if (last && last.focusId === focusId) {
    if (sameShape(last.nodes, nodes)) {
      if (last.nodes === nodes) return last;
      return {
        ...last,
        nodes,
        visible: last.indexes.map((index) => nodes[index]!),
        added: null,
        leafRemoved: false,
        moved: null,
        step: null,
      };
    }
    // A card put elsewhere and a card folded both change the shape of one card of a list as long.
    const reshaped = () => {
      const at = oneReshaped(last, nodes);
      return at === null ? null : (withOneMoved(last, nodes, at) ?? withOneFolded(last, nodes, at));
    };
    const changed = withOneAdded(last, nodes) ?? withOneLeafRemoved(last, nodes) ?? reshaped();
    if (changed) return changed;
  }
  const visible = visibleNodes(nodes, focusId);
  const at = new Map<MapNode, number>();
  nodes.forEach((node, index) => at.set(node, index));
  const indexes = visible.map((node) => at.get(node)!);
  return {
    nodes,
    focusId,
    visible,
    indexes,
    shape: (last?.shape ?? 0) + 1,
    added: null,
    leafRemoved: false,
    moved: null,
    step: null,
    distinctIds: null,
    childCounts: countChildren(nodes),
  };
}
