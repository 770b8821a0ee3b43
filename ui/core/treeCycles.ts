// The one rule every copy of a map keeps: no card is its own ancestor.

/** What the walk reads of a card: its id and its parent's. */
export interface TreeLink {
  readonly id: string;
  readonly parentId: string | null;
}

/**
 * The cards of the cycle of parent links that `node`, put in place of the
 * card of its id, would close, `node` first and then up from its parent; empty
 * when it closes none (its parent is itself: `node` alone). The walk up never
 * reads the card itself, so it holds whether `ids` has the card as it was or
 * not at all.
 */
export function cycleClosedBy<T extends TreeLink>(ids: ReadonlyMap<string, T>, node: T): T[] {
  const cycle = [node];
  const seen = new Set<string>();
  let parentId = node.parentId;
  while (parentId !== null && !seen.has(parentId)) {
    if (parentId === node.id) return cycle;
    seen.add(parentId);
    const parent = ids.get(parentId);
    if (!parent) return [];
    cycle.push(parent);
    parentId = parent.parentId;
  }
  return [];
}
