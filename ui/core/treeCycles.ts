// The one rule every copy of a map keeps: no card is its own ancestor.

/** What the walk reads of a card: its id and its parent's. */
export interface TreeLink {
  readonly id: string;
  readonly parentId: string | null;
}

/**
 * True when `node`, put in place of the card of its id, would be its own
 * ancestor: its parent is itself or lies below it. The walk up from the parent
 * compares parent ids and never reads the card itself, so it holds whether
 * `ids` has the card as it was or not at all.
 */
export function closesCycle(ids: ReadonlyMap<string, TreeLink>, node: TreeLink): boolean {
  const seen = new Set<string>();
  let parentId = node.parentId;
  while (parentId !== null && !seen.has(parentId)) {
    if (parentId === node.id) return true;
    seen.add(parentId);
    parentId = ids.get(parentId)?.parentId ?? null;
  }
  return false;
}
