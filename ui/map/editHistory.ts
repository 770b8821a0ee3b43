// Undo and redo. An entry remembers one edit's list before and after; undoing
// it reverses only what that edit changed, on the cards as they are now, so
// cards that another device added or changed since stay as they are.
import type { MapNode } from '../store/types';
import type { HistoryMode, NodeListTransform } from './mapTypes';
import { byId, knownById, knownDistinct, withoutPosition } from './tree';
import { differingRun, type DifferingRun } from './differingRun';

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

/** The run where `from` and `to` differ, each list being the other's very objects outside it; null when it is longer. */
function shortRun(from: readonly MapNode[], to: readonly MapNode[]): DifferingRun | null {
  const run = differingRun(from, to);
  return run.beforeEnd - run.start + (run.afterEnd - run.start) > longestRun ? null : run;
}

/** The ids of the nodes in the run, in both lists. */
function changedIds(from: readonly MapNode[], to: readonly MapNode[], run: DifferingRun): Set<string> {
  const ids = new Set<string>();
  for (let index = run.start; index < run.beforeEnd; index += 1) ids.add(from[index]!.id);
  for (let index = run.start; index < run.afterEnd; index += 1) ids.add(to[index]!.id);
  return ids;
}

/** The last node of each id of `ids` in the list, as a lookup of the whole list would give it. */
function lastOf(nodes: readonly MapNode[], ids: ReadonlySet<string>): Map<string, MapNode> {
  const found = new Map<string, MapNode>();
  for (const node of nodes) if (ids.has(node.id)) found.set(node.id, node);
  return found;
}

/** The node of each id of a run of a list that repeats no id. */
function runIds(nodes: readonly MapNode[], start: number, end: number): Map<string, MapNode> {
  const found = new Map<string, MapNode>();
  for (let index = start; index < end; index += 1) found.set(nodes[index]!.id, nodes[index]!);
  return found;
}

interface ChangedNodes {
  result: MapNode[];
  /** The nodes put under another parent, as they were. */
  moved: Map<string, MapNode>;
}

/** The node after the change: removed (null), changed field by field, or as it is. */
function changedNode(node: MapNode, before: MapNode | undefined, after: MapNode | undefined, moved: Map<string, MapNode>): MapNode | null {
  if (before && !after) return null;
  if (!before || !after) return node;
  // Lists that share their untouched nodes: nothing to compare there.
  const next = before === after ? node : changeFields(node, before, after);
  if (next.parentId !== node.parentId) moved.set(node.id, node);
  return next;
}

/**
 * The change over every node of the lists: each node of the current list
 * whose id the change may touch is looked up in the three lists.
 */
function changeByWalk(current: readonly MapNode[], from: readonly MapNode[], to: readonly MapNode[], run: DifferingRun | null): ChangedNodes {
  const ids = run && changedIds(from, to, run);
  const touches = ids ? (id: string) => ids.has(id) : () => true;
  const fromIds = ids ? lastOf(from, ids) : byId(from);
  const toIds = ids ? lastOf(to, ids) : byId(to);
  const currentIds = ids ? lastOf(current, ids) : byId(current);
  const result: MapNode[] = [];
  const moved = new Map<string, MapNode>();
  for (const node of current) {
    const next = touches(node.id) ? changedNode(node, fromIds.get(node.id), toIds.get(node.id), moved) : node;
    if (next) result.push(next);
  }
  for (const node of to) {
    if (touches(node.id) && !fromIds.has(node.id) && !currentIds.has(node.id)) result.push(withoutPosition(structuredClone(node)));
  }
  return { result, moved };
}

/**
 * The change of an entry of a large map, whose lists repeat no id, on a
 * current list that has its lookup: the nodes of the run are the only ones of
 * their ids in the entry's lists, and each is found in the current list where
 * it stood in them (an undo right after its edit finds every one there), else
 * by a walk that compares objects alone, instead of a walk that looks at every
 * node's id. The same outcome as `changeByWalk`.
 */
function changeByPlace(current: readonly MapNode[], from: readonly MapNode[], to: readonly MapNode[], run: DifferingRun): ChangedNodes | null {
  const lookup = knownById(current);
  if (lookup === undefined || lookup.size !== current.length || !knownDistinct(from) || !knownDistinct(to)) return null;
  const fromIds = runIds(from, run.start, run.beforeEnd);
  const toIds = runIds(to, run.start, run.afterEnd);
  const places: number[] = [];
  const place = (node: MapNode, index: number) => {
    const now = lookup.get(node.id);
    if (now !== undefined) places.push(current[index] === now ? index : current.indexOf(now));
  };
  for (let index = run.start; index < run.beforeEnd; index += 1) place(from[index]!, index);
  for (let index = run.start; index < run.afterEnd; index += 1) if (!fromIds.has(to[index]!.id)) place(to[index]!, index);
  // From the end, so that a node taken out leaves the places before it as they are.
  places.sort((a, b) => b - a);
  const result = current.slice();
  const moved = new Map<string, MapNode>();
  for (const at of places) {
    const node = current[at]!;
    const next = changedNode(node, fromIds.get(node.id), toIds.get(node.id), moved);
    if (next) result[at] = next;
    else result.splice(at, 1);
  }
  for (let index = run.start; index < run.afterEnd; index += 1) {
    const node = to[index]!;
    if (!fromIds.has(node.id) && !lookup.has(node.id)) result.push(withoutPosition(structuredClone(node)));
  }
  return { result, moved };
}

/**
 * The current list with the change from `from` to `to` applied: nodes that the
 * change adds are appended (unless present), nodes it removes are removed, and
 * the nodes it changed get its field changes.
 */
export function applyChange(current: readonly MapNode[], from: readonly MapNode[], to: readonly MapNode[]): MapNode[] {
  const run = shortRun(from, to);
  const { result, moved } = (run && changeByPlace(current, from, to, run)) ?? changeByWalk(current, from, to, run);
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
