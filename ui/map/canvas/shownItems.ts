// What was shown for each item of a rebuilt list. The list mostly stands as
// it stood, or shifted past the cards an edit added or removed: each item is
// looked for first where the one before it was found, then a few places
// either side, and only then further: a shift costs one lookup rather than one for
// every item after it, and a new item (one edit adds one) a walk along the
// list rather than a lookup table of every item.

/** How far either side of where it is expected an item is looked for before a walk of the list. */
const nearBy = 8;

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
    // A branch folded or unfolded shifts the items after it by its length.
    for (let step = 1; step <= nearBy; step += 1) {
      for (const place of [near + step, near - step]) {
        if (!at(place, id)) continue;
        shift = place - index;
        return shown[place];
      }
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

/** Past this many ids the places remembered are forgotten: the canvas looks for a few cards again and again. */
const placesKept = 16;

/**
 * `find(items, id)`: where the item of that id stands in a list of distinct
 * ids, as `items.findIndex` gives it (-1 when none), looked for first where
 * it was found last and a place either side: the card the view follows, or
 * one React Flow measures, stands where it stood, or one place on, after an
 * edit of a large map, and a walk of every card for it cost as much as the edit.
 */
export function placeIndexMemory<Item extends { id: string }>(): (items: readonly Item[], id: string) => number {
  const lastAt = new Map<string, number>();
  return (items, id) => {
    const hint = lastAt.get(id);
    let at = -1;
    if (hint !== undefined) at = [hint, hint + 1, hint - 1].find((place) => items[place]?.id === id) ?? -1;
    if (at < 0) at = items.findIndex((item) => item.id === id);
    if (at < 0) {
      lastAt.delete(id);
      return -1;
    }
    if (!lastAt.has(id) && lastAt.size >= placesKept) lastAt.clear();
    lastAt.set(id, at);
    return at;
  };
}

/** `find(items, id)`: the item of that id in a list of distinct ids, as `items.find` gives it (`placeIndexMemory`). */
export function placeMemory<Item extends { id: string }>(): (items: readonly Item[], id: string) => Item | undefined {
  const indexOf = placeIndexMemory<Item>();
  return (items, id) => {
    const at = indexOf(items, id);
    return at < 0 ? undefined : items[at];
  };
}
