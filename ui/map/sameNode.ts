// Whether two node objects say the same, for lists read anew from the store:
// the store hands out new objects on every read, and whatever keeps the shown
// objects of the nodes that did not change spares every later step from
// comparing them again.
import type { MapNode } from '../store/types';

/** Structural equality of stored values: texts, numbers, flags, lists and plain objects. */
function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    return a.every((item, index) => sameValue(item, b[index]));
  }
  if (Array.isArray(b)) return false;
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  const keys = Object.keys(left);
  if (keys.length !== Object.keys(right).length) return false;
  return keys.every((key) => Object.hasOwn(right, key) && sameValue(left[key], right[key]));
}

/**
 * Same content, whether or not it is the same object. The layout `position`
 * is left out: it is never stored, and the canvas lays the map out itself.
 */
export function sameNode(a: MapNode, b: MapNode): boolean {
  if (a === b) return true;
  const left = a as unknown as Record<string, unknown>;
  const right = b as unknown as Record<string, unknown>;
  for (const key in left) if (key !== 'position' && !sameValue(left[key], right[key])) return false;
  for (const key in right) if (key !== 'position' && !(key in left) && right[key] !== undefined) return false;
  return true;
}

/**
 * `next` with each node that says what a shown one says replaced by the
 * shown object; each shown object stands in for one node at most, so that a
 * list with a repeated id keeps one object per entry.
 */
export function keepShownNodes<T extends MapNode>(shown: readonly T[], next: readonly T[]): T[] {
  if (shown.length === 0) return [...next];
  const byId = new Map<string, T>();
  for (const node of shown) if (!byId.has(node.id)) byId.set(node.id, node);
  return next.map((node) => {
    const was = byId.get(node.id);
    if (was === undefined || !sameNode(was, node)) return node;
    byId.delete(node.id);
    return was;
  });
}
