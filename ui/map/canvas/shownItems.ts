// What was shown for each item of a rebuilt list. The list mostly stands as
// it stood, or shifted past the cards an edit added or removed: each item is
// looked for first where the one before it was found, then a place either
// side, and only then further: a shift costs one lookup rather than one for
// every item after it, and a new item (one edit adds one) a walk along the
// list rather than a lookup table of every item.

/** Items looked for further before the list is indexed by id: past a few, the index costs less. */
const walksBeforeIndex = 2;

/**
 * `find(id, index)`: the shown item of that id, for the item at `index` of the
 * new list. `keyOf` gives an item's id, one per item (its `id` unless told).
 */
export function shownFinder<Item>(
  shown: readonly Item[],
  keyOf: (item: Item) => string = (item) => (item as { id: string }).id,
): (id: string, index: number) => Item | undefined {
  let byId: Map<string, number> | null = null;
  let walks = 0;
  let shift = 0;
  const at = (place: number, id: string) => {
    const there = shown[place];
    return there !== undefined && keyOf(there) === id;
  };
  return (id, index) => {
    const near = index + shift;
    if (at(near, id)) return shown[near];
    for (const step of [1, -1]) {
      if (!at(near + step, id)) continue;
      shift += step;
      return shown[near + step];
    }
    let found: number | undefined;
    if (byId === null && walks < walksBeforeIndex) {
      walks += 1;
      const place = shown.findIndex((item) => keyOf(item) === id);
      found = place < 0 ? undefined : place;
    } else {
      byId ??= new Map(shown.map((item, place) => [keyOf(item), place]));
      found = byId.get(id);
    }
    if (found === undefined) return undefined;
    shift = found - index;
    return shown[found];
  };
}
