// Undo and redo. An entry remembers one edit's list before and after; undoing
// it reverses only what that edit changed, on the cards as they are now, so
// cards that another device added or changed since stay as they are.
import type { MapNode } from '../store/types';
import type { HistoryMode, NodeListTransform } from './mapTypes';
import { byId } from './tree';
import { differingRun } from './differingRun';

export interface HistoryEntry {
  previous: MapNode[];
  next: MapNode[];
}

export interface EditHistory {
  undoStack: HistoryEntry[];
  redoStack: HistoryEntry[];
}

/** Neither the layout position nor the stamp is part of what an edit changed. */
const untracked = new Set(['position', 'updatedAt']);

function text(value: unknown): string {
  return JSON.stringify(value) ?? 'undefined';
}

function withoutPosition(node: MapNode): MapNode {
  if (node.position === undefined) return node;
  const copy = { ...node };
  delete copy.position;
  return copy;
}

/**
 * Changes the current node from how `from` had it to how `to` has it, field by
 * field: a field that no longer holds the value `from` left there was changed
 * since, and keeps its newer value.
 */
function changeFields(current: MapNode, from: MapNode, to: MapNode): MapNode {
  const keys = new Set([...Object.keys(from), ...Object.keys(to)]);
  let changed: Record<string, unknown> | undefined;
  for (const key of keys) {
    if (untracked.has(key)) continue;
    const before = (from as unknown as Record<string, unknown>)[key];
    const after = (to as unknown as Record<string, unknown>)[key];
    const beforeText = text(before);
    if (beforeText === text(after)) continue;
    if (text((current as unknown as Record<string, unknown>)[key]) !== beforeText) continue;
    changed ??= { ...current };
    if (after === undefined) delete changed[key];
    else changed[key] = structuredClone(after);
  }
  return changed ? (changed as unknown as MapNode) : current;
}

/** True when following parent links up from the node comes back to it. */
function onCycle(ids: ReadonlyMap<string, MapNode>, id: string): boolean {
  const seen = new Set<string>();
  let current = ids.get(id);
  while (current && current.parentId !== null && !seen.has(current.id)) {
    if (current.parentId === id) return true;
    seen.add(current.id);
    current = ids.get(current.parentId);
  }
  return false;
}

/** Past this many nodes in the run where an entry's lists differ, the ids of every node are looked up. */
const longestRun = 256;

/**
 * The ids of the nodes in the one run where `from` and `to` differ, each
 * list being the other's very objects outside it (an entry of one edit of a
 * large map); null when the run is longer.
 */
function changedIds(from: readonly MapNode[], to: readonly MapNode[]): Set<string> | null {
  const { start, beforeEnd: fromEnd, afterEnd: toEnd } = differingRun(from, to);
  if (fromEnd - start + (toEnd - start) > longestRun) return null;
  const ids = new Set<string>();
  for (let index = start; index < fromEnd; index += 1) ids.add(from[index]!.id);
  for (let index = start; index < toEnd; index += 1) ids.add(to[index]!.id);
  return ids;
}

/** The last node of each id of `ids` in the list, as a lookup of the whole list would give it. */
function lastOf(nodes: readonly MapNode[], ids: ReadonlySet<string>): Map<string, MapNode> {
  const found = new Map<string, MapNode>();
  for (const node of nodes) if (ids.has(node.id)) found.set(node.id, node);
  return found;
}

/**
 * The ids whose nodes the change from `from` to `to` may touch, with their
 * nodes in both lists and in the current one. A node of any other id is the
 * same object in both lists, wherever it stands: the change leaves it alone.
 * For a large map's entry that is the edit's few nodes, not a lookup of every
 * node of three lists.
 */
function changeLookups(current: readonly MapNode[], from: readonly MapNode[], to: readonly MapNode[]) {
  const ids = changedIds(from, to);
  if (ids === null) return { touches: (_id: string) => true, fromIds: byId(from), toIds: byId(to), currentIds: byId(current) };
  return { touches: (id: string) => ids.has(id), fromIds: lastOf(from, ids), toIds: lastOf(to, ids), currentIds: lastOf(current, ids) };
}

/**
 * The current list with the change from `from` to `to` applied: nodes that the
 * change adds are appended (unless present), nodes it removes are removed, and
 * the nodes it changed get its field changes.
 */
export function applyChange(current: readonly MapNode[], from: readonly MapNode[], to: readonly MapNode[]): MapNode[] {
  const { touches, fromIds, toIds, currentIds } = changeLookups(current, from, to);
  const result: MapNode[] = [];
  const moved = new Map<string, MapNode>();
  for (const node of current) {
    if (!touches(node.id)) {
      result.push(node);
      continue;
    }
    const before = fromIds.get(node.id);
    const after = toIds.get(node.id);
    if (before && !after) continue;
    if (before && after) {
      // Lists that share their untouched nodes: nothing to compare there.
      const next = before === after ? node : changeFields(node, before, after);
      if (next.parentId !== node.parentId) moved.set(node.id, node);
      result.push(next);
    } else result.push(node);
  }
  for (const node of to) {
    if (touches(node.id) && !fromIds.has(node.id) && !currentIds.has(node.id)) result.push(withoutPosition(structuredClone(node)));
  }
  if (moved.size === 0) return result;
  // A node moved back under a parent that has since been moved under it would
  // close a cycle of parent links; it stays where it is now.
  const ids = byId(result);
  return result.map((node) => {
    const was = moved.get(node.id);
    if (!was || !onCycle(ids, node.id)) return node;
    const kept: MapNode = { ...node, parentId: was.parentId, order: was.order };
    if (was.independent === undefined) delete kept.independent;
    else kept.independent = was.independent;
    return kept;
  });
}

/** What the edit writes: the inverse of the newest entry for an undo, its change again for a redo. */
export function resolveEditTarget(
  history: EditHistory,
  mode: HistoryMode,
  current: MapNode[],
  transform: NodeListTransform,
): MapNode[] {
  if (mode === 'undo') {
    const entry = history.undoStack.at(-1);
    return entry ? applyChange(current, entry.next, entry.previous) : current;
  }
  if (mode === 'redo') {
    const entry = history.redoStack.at(-1);
    return entry ? applyChange(current, entry.previous, entry.next) : current;
  }
  return transform(current);
}

/**
 * The history after a committed edit, or null when it does not change.
 * `changed`: the edit wrote a change to the store (stamping tells).
 */
export function recordHistory(
  history: EditHistory,
  mode: HistoryMode | false,
  previous: MapNode[],
  next: MapNode[],
  changed: boolean,
): EditHistory | null {
  if (mode === false || !changed) return null;
  if (mode === 'undo') {
    const entry = history.undoStack.at(-1);
    if (!entry) return null;
    return { undoStack: history.undoStack.slice(0, -1), redoStack: [...history.redoStack, entry] };
  }
  if (mode === 'redo') {
    const entry = history.redoStack.at(-1);
    if (!entry) return null;
    return { undoStack: [...history.undoStack, entry], redoStack: history.redoStack.slice(0, -1) };
  }
  return { undoStack: [...history.undoStack, { previous, next }], redoStack: [] };
}
