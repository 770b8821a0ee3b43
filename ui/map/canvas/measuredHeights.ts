// The layout depends on the cards' measured heights. React Flow reports sizes
// far more often than they change, and only for the cards it measured, so the
// heights are kept by card and the layout is recomputed only when one of them
// changed: a new card's measuring costs its own report, not a pass over all.

import { minimumCardHeight } from '../layout';

export interface HeightReport {
  id: string;
  /** Unmeasured: the layout's least height. */
  height?: number;
}

/** Takes the reports into `heights`; true when a card's height changed. Each card that did joins `resized`. */
export function recordHeights(heights: Map<string, number>, reports: Iterable<HeightReport>, resized?: Set<string>): boolean {
  let changed = false;
  for (const { id, height = minimumCardHeight } of reports) {
    if ((heights.get(id) ?? minimumCardHeight) === height) continue;
    heights.set(id, height);
    resized?.add(id);
    changed = true;
  }
  return changed;
}
