// The cards React Flow holds on a large map: those in or near the view. The
// library copies its lookup of every card it holds whenever the list changes,
// updates each one's place on every measuring and walks all of them in its
// store-wide listeners on each of its updates, so on a map of thousands one
// edit cost it thousands of cards. The canvas keeps the whole map for the
// layout, the fit, drops and links; the library gets this part of it.

import { handedToFlow, hasSize, isMeasured, type CardNode } from './cards';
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
  if (!isMeasured(card)) return handedToFlow(card, true);
  let known = handed.get(card);
  if (!known) {
    known = { ...card, handles: noHandles };
    handed.set(card, known);
  }
  return known;
}

/** For a card with a size. */
function nearArea({ position, measured }: CardNode, area: ViewRect): boolean {
  return (
    position.x <= area.right &&
    position.y <= area.bottom &&
    position.x + measured!.width! >= area.left &&
    position.y + measured!.height! >= area.top
  );
}

/**
 * The cards, in their order, that lie in `area`, at their measured size or
 * the one the layout gives them until the library measures them as it draws
 * them (a card with no size at all is handed too). `held`, the list handed
 * last, comes back when nothing in it changed, so that panning within the
 * area, or an edit of a card far from the view, costs the library nothing.
 */
export function cardsNearView(cards: readonly CardNode[], area: ViewRect, held: CardNode[]): CardNode[] {
  const near: CardNode[] = [];
  let same = true;
  for (const card of cards) {
    if (hasSize(card) && !nearArea(card, area)) continue;
    const next = handedCard(card);
    if (held[near.length] !== next) same = false;
    near.push(next);
  }
  return same && near.length === held.length ? held : near;
}

/** Every card, as the library gets it (`handedToFlow`); `held` when nothing in it changed. */
export function everyCard(cards: CardNode[], held: CardNode[]): CardNode[] {
  let same = cards.length === held.length;
  let handed: CardNode[] | null = null;
  for (let index = 0; index < cards.length; index += 1) {
    const card = cards[index]!;
    const next = handedToFlow(card);
    if (next !== card) handed ??= cards.slice(0, index);
    handed?.push(next);
    if (held[index] !== next) same = false;
  }
  return same ? held : (handed ?? cards);
}
