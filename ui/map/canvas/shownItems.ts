// What was shown for each item of a rebuilt list. The list mostly stands as
// it stood, or shifted past the cards an edit added or removed: each item is
// looked for first where the one before it was found, and by id only when it
// is not there, so a shift costs one lookup rather than one for every item after it.

/**
 * `find(id, index)`: the shown item of that id, for the item at `index` of the
 * new list. `keyOf` gives an item's id, one per item (its `id` unless told).
 */
export function shownFinder<Item>(
  shown: readonly Item[],
  keyOf: (item: Item) => string = (item) => (item as { id: string }).id,
): (id: string, index: number) => Item | undefined {
  let byId: Map<string, number> | null = null;
  let shift = 0;
  return (id, index) => {
    const there = shown[index + shift];
    if (there !== undefined && keyOf(there) === id) return there;
    byId ??= new Map(shown.map((item, at) => [keyOf(item), at]));
    const at = byId.get(id);
    if (at === undefined) return undefined;
    shift = at - index;
    return shown[at];
  };
}
