// Which card a dragged card would land under when released here: the one it
// covers most, measured against the smaller of the two, once that share is
// large enough and the move would not put a card under its own branch.

import type { MapNode } from '../../store/types';
import { cardWidth, minimumCardHeight } from '../layout';
import { canMoveUnder } from '../tree';

export interface DragCard {
  id: string;
  position: { x: number; y: number };
  measured?: { width?: number; height?: number };
}

/** Share of the smaller card that must be covered before a drop makes a child. */
export const dropShare = 0.28;

function boxOf(card: DragCard) {
  const width = card.measured?.width ?? cardWidth;
  const height = card.measured?.height ?? minimumCardHeight;
  return { left: card.position.x, top: card.position.y, right: card.position.x + width, bottom: card.position.y + height };
}

function area(box: ReturnType<typeof boxOf>): number {
  return (box.right - box.left) * (box.bottom - box.top);
}

export function findDropTarget(dragged: DragCard, cards: readonly DragCard[], nodes: readonly MapNode[]): string | null {
  const own = boxOf(dragged);
  let best: string | null = null;
  let bestScore = 0;
  for (const card of cards) {
    if (card.id === dragged.id) continue;
    const other = boxOf(card);
    const width = Math.min(own.right, other.right) - Math.max(own.left, other.left);
    const height = Math.min(own.bottom, other.bottom) - Math.max(own.top, other.top);
    if (width <= 0 || height <= 0) continue;
    const score = (width * height) / Math.min(area(own), area(other));
    // Strictly greater: on equal scores the earlier card in tree order wins.
    if (score >= dropShare && score > bestScore && canMoveUnder(nodes, dragged.id, card.id)) {
      best = card.id;
      bestScore = score;
    }
  }
  return best;
}
