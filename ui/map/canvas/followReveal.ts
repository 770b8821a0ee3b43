// A card brought into view may not have its final size yet: an image card is
// measured before its picture has loaded, and grows when it does, and the
// layout then moves it to make room. For a short while after a reveal a card
// that grows is brought into view again, by the least pan, and so is the
// place the layout then gives it, unless the reader has moved the view
// meanwhile: from then on it is theirs. A card that only moves is left where
// the edit put it.

import { revealViewport, type Rect, type Viewport } from './fitViewport';

/** How long after a reveal a card whose box changes is still followed, in milliseconds. */
export const followFor = 3000;

/** Less than any pan or zoom a reader makes, more than rounding. */
const viewTolerance = 0.5;
const zoomTolerance = 1e-6;

export interface Reveal {
  id: string;
  /** The card's box when it was last brought into view. */
  card: Rect;
  /** The view as that reveal left it. */
  view: Viewport;
  /** When the card was first brought into view: growing does not extend the while. */
  at: number;
  /** Its height changed since: where the layout moves it is followed too. */
  grown: boolean;
}

export interface FollowUp {
  /** What to follow from now on; null once the while is over. */
  next: Reveal | null;
  /** Where the view goes now; null to leave it. */
  view: Viewport | null;
}

function sameView(a: Viewport, b: Viewport): boolean {
  return Math.abs(a.x - b.x) < viewTolerance && Math.abs(a.y - b.y) < viewTolerance && Math.abs(a.zoom - b.zoom) < zoomTolerance;
}

function sameBox(a: Rect, b: Rect): boolean {
  return a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
}

/**
 * What a change of the cards means for the card last brought into view:
 * `card` is its measured box now (null when it is no longer shown), `view`
 * the view now, in a canvas of `width` by `height` pixels.
 */
export function followReveal(
  last: Reveal | null,
  card: Rect | null,
  view: Viewport,
  now: number,
  width: number,
  height: number,
): FollowUp {
  if (last === null || card === null || now - last.at > followFor || !sameView(view, last.view)) {
    return { next: null, view: null };
  }
  if (sameBox(card, last.card)) return { next: last, view: null };
  if (!last.grown && card.height === last.card.height) return { next: { ...last, card }, view: null };
  const moved = revealViewport(card, view, width, height);
  return { next: { ...last, card, view: moved ?? view, grown: true }, view: moved };
}
