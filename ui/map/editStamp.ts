// The check and the stamping of one edit. An edit of a large map changes a
// few cards of thousands and leaves the others as the very objects of the
// list it started from, in the same order: the lists then differ in one run,
// and only that run is compared, with a lookup of the list's ids that moves
// on from list to list instead of being built again for each edit.
import { stampNodeEdit, type NodeEdit } from '../store/changeLog';
import type { MapNode } from '../store/types';
import { checkBook, checkEditTarget, checkOrphan } from './editChecks';
import { handOnLookup } from './tree';
import { differingRun } from './differingRun';

/** Past this many cards in the run that changed, the whole comparison costs no more. */
const longestRun = 64;

/** A list's nodes by id; null when an id repeats or a node belongs to another book. */
interface ListIds {
  bookId: string;
  byId: Map<string, MapNode> | null;
}

// Held by the list it describes, and handed on to the list an edit makes of it.
const listIds = new WeakMap<readonly MapNode[], ListIds>();

function idsOf(list: readonly MapNode[], bookId: string): Map<string, MapNode> | null {
  const known = listIds.get(list);
  if (known?.bookId === bookId) return known.byId;
  let byId: Map<string, MapNode> | null = new Map();
  for (const node of list) {
    if (node.bookId !== bookId || byId.has(node.id)) {
      byId = null;
      break;
    }
    byId.set(node.id, node);
  }
  listIds.set(list, { bookId, byId });
  return byId;
}

/**
 * The edit from `current` to `target`, checked as `checkEditTarget` checks
 * it and stamped as `stampNodeEdit` stamps it, with the same outcome: the
 * same nodes written, the same changes and removals, the same refusals.
 */
export function stampCheckedEdit(
  current: readonly MapNode[],
  target: readonly MapNode[],
  bookId: string,
  now: number,
): NodeEdit<MapNode> {
  return (
    stampOneRun(current, target, bookId, now) ??
    stampNodeEdit(current, target, now, checkEditTarget(current, target, bookId))
  );
}

/** Null when the lists differ in more than one short run, or ids repeat. */
function stampOneRun(
  current: readonly MapNode[],
  target: readonly MapNode[],
  bookId: string,
  now: number,
): NodeEdit<MapNode> | null {
  const { start, beforeEnd: currentEnd, afterEnd: targetEnd } = differingRun(current, target);
  if (currentEnd - start > longestRun || targetEnd - start > longestRun) return null;
  const byId = idsOf(current, bookId);
  if (!byId) return null;
  const gone = current.slice(start, currentEnd);
  const come = target.slice(start, targetEnd);
  const goneIds = new Set(gone.map((node) => node.id));
  const comeIds = new Set<string>();
  for (const node of come) {
    checkBook(node, bookId);
    // An id the list keeps outside the run, or one the run repeats.
    if (comeIds.has(node.id) || (byId.has(node.id) && !goneIds.has(node.id))) return null;
    comeIds.add(node.id);
  }
  // The nodes outside the run are those of the current list, which no rule refuses.
  const inTarget = (id: string) => comeIds.has(id) || (byId.has(id) && !goneIds.has(id));
  for (const node of come) {
    if (node.parentId !== null && !inTarget(node.parentId)) checkOrphan(byId.get(node.id), node);
  }
  // Each node of the run is compared with the current node of its id, which is in the run or nowhere.
  const run = stampNodeEdit(gone, come, now, comeIds);
  // One copy of the list: the run's stamped nodes take the place of the run.
  const nodes = target.slice();
  nodes.splice(start, targetEnd - start, ...run.nodes);
  for (const node of gone) byId.delete(node.id);
  for (const node of run.nodes) byId.set(node.id, node);
  listIds.delete(current);
  listIds.set(nodes, { bookId, byId });
  // The same lookup serves the tree's walks: with no id repeated, it holds every node of the list.
  handOnLookup(current, nodes, byId, { gone, come: run.nodes });
  return { nodes, changed: run.changed, removed: run.removed };
}
