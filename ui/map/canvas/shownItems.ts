// What was shown for each item of a rebuilt list. The list mostly stands as
// it stood, or shifted past the cards an edit added or removed: each item is
// looked for first where the one before it was found, and by id only when it
// is not there, so a shift costs one lookup rather than one for every item after it.

/** `find(id, index)`: the shown item of that id, for the item at `index` of the new list. */
export function shownFinder<Item extends { id: string }>(
  shown: readonly Item[],
): (id: string, index: number) => Item | undefined {
  let byId: Map<string, number> | null = null;
  let shift = 0;
  return (id, index) => {
    const there = shown[index + shift];
    if (there?.id === id) return there;
    byId ??= new Map(shown.map((item, at) => [item.id, at]));
    const at = byId.get(id);
    if (at === undefined) return undefined;
    shift = at - index;
    return shown[at];
  };
}
