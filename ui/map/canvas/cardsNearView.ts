// The cards React Flow holds on a large map: those in or near the view. The
// library copies its lookup of every card it holds whenever the list changes,
// updates each one's place on every measuring and walks all of them in its
// store-wide listeners on each of its updates, so on a map of thousands one
// edit cost it thousands of cards. The canvas keeps the whole map for the
// layout, the fit, drops and links; the library gets this part of it.

import { isMeasured, type CardNode } from './cards';
import type { ViewRect } from './edgeLines';

/**
 * The library draws a card it holds without handle bounds wherever the card
 * lies, to measure it, even outside the view. A card measured before, handed
 * again as it comes near the view, carries its size and an empty list of
 * handles (the cards have none: the canvas draws their links), so that it
 * shows at once at that size, and only once it is in view, as if the library
 * had held it all along.
 */
const noHandles: NonNullable<CardNode['handles']> = [];
const handed = new WeakMap<CardNode, CardNode>();

function handedCard(card: CardNode): CardNode {
  if (!isMeasured(card)) return card;
  let known = handed.get(card);
  if (!known) {
    known = { ...card, handles: noHandles };
    handed.set(card, known);
  }
  return known;
}

/** For a measured card. */
function nearArea({ position, measured }: CardNode, area: ViewRect): boolean {
  return (
    position.x <= area.right &&
    position.y <= area.bottom &&
    position.x + measured!.width! >= area.left &&
    position.y + measured!.height! >= area.top
  );
}

/**
 * The cards, in their order, that lie in `area` or have not been measured
 * yet (the library measures a card only while it holds it, and the layout
 * needs every card's height, as when the library held them all). `held`, the
 * list handed last, comes back when nothing in it changed, so that panning
 * within the area, or an edit of a card far from the view, costs the library nothing.
 */
export function cardsNearView(cards: readonly CardNode[], area: ViewRect, held: CardNode[]): CardNode[] {
  const near: CardNode[] = [];
  let same = true;
  for (const card of cards) {
    if (isMeasured(card) && !nearArea(card, area)) continue;
    const next = handedCard(card);
    if (held[near.length] !== next) same = false;
    near.push(next);
  }
  return same && near.length === held.length ? held : near;
}
