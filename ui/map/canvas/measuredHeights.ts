// The layout depends on the cards' measured heights. React Flow reports sizes
// far more often than they change, so the heights are reduced to one text and
// the layout is recomputed only when that text changes.

import { minimumCardHeight } from '../layout';

export interface MeasuredCard {
  id: string;
  measured?: { width?: number; height?: number };
}

export function heightsText(cards: readonly MeasuredCard[]): string {
  return cards
    .map((card) => `${card.id}:${card.measured?.height ?? minimumCardHeight}`)
    .sort()
    .join('|');
}

export function heightsFromText(text: string): Map<string, number> {
  const heights = new Map<string, number>();
  if (text === '') return heights;
  for (const entry of text.split('|')) {
    const colon = entry.lastIndexOf(':');
    heights.set(entry.slice(0, colon), Number(entry.slice(colon + 1)));
  }
  return heights;
}
