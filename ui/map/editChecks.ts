// What an edit may write: only nodes of the open book, and no node that the
// edit adds or changes may hang under a parent that is not in the list.
import { translate } from '../l10n';
import type { MapNode } from '../store/types';

function storedText(node: MapNode): string {
  if (node.position === undefined) return JSON.stringify(node);
  const copy = { ...node };
  delete copy.position;
  return JSON.stringify(copy);
}

/**
 * Throws when the target breaks a rule. A card that already hangs under a
 * missing parent (synchronisation can deliver a child before, or without, its
 * parent) is left alone as long as the edit does not touch it. Gives back the
 * target's ids, which the stamping of the edit looks up again.
 */
export function checkEditTarget(current: readonly MapNode[], target: readonly MapNode[], bookId: string): ReadonlySet<string> {
  const ids = new Set<string>();
  for (const node of target) {
    checkBook(node, bookId);
    ids.add(node.id);
  }
  const orphans = target.filter((node) => node.parentId !== null && !ids.has(node.parentId));
  if (orphans.length === 0) return ids;
  const before = new Map(current.map((node) => [node.id, node]));
  for (const node of orphans) checkOrphan(before.get(node.id), node);
  return ids;
}

/** Throws unless `node`, whose parent is missing, is as it was (`was`: the current node of its id). */
export function checkOrphan(was: MapNode | undefined, node: MapNode): void {
  if (was !== node && (was === undefined || storedText(was) !== storedText(node))) {
    throw new Error(translate('app.97ce7067d6b0'));
  }
}

/** Throws unless the node belongs to the open book. */
export function checkBook(node: MapNode, bookId: string): void {
  if (node.bookId !== bookId) throw new Error(translate('app.945cedd4717e'));
}
