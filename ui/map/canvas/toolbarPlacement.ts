// The floating toolbar of the selected card lives above the whole page, so it
// is placed in window coordinates from the card's place on the canvas. It sits
// above the card, below it when there is no room above, and never leaves the window.

import type { Viewport } from './fitViewport';
import { cardWidth, minimumCardHeight } from '../layout';

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface CardPlace {
  x: number;
  y: number;
  width?: number;
  height?: number;
}

const windowMargin = 12;
const cardGap = 12;

export function toolbarPlacement(
  canvas: Box,
  viewport: Viewport,
  card: CardPlace,
  toolbar: { width: number; height: number },
  window: { width: number; height: number },
): { left: number; top: number } | null {
  if (!(canvas.width > 0) || !(canvas.height > 0)) return null;
  const width = card.width ?? cardWidth;
  const height = card.height ?? minimumCardHeight;
  const centre = canvas.left + viewport.x + (card.x + width / 2) * viewport.zoom;
  const cardTop = canvas.top + viewport.y + card.y * viewport.zoom;
  const cardBottom = cardTop + height * viewport.zoom;
  const left = Math.max(windowMargin, Math.min(window.width - toolbar.width - windowMargin, centre - toolbar.width / 2));
  let top = cardTop - toolbar.height - cardGap;
  if (top < windowMargin) top = cardBottom + cardGap;
  top = Math.min(window.height - toolbar.height - windowMargin, top);
  top = Math.max(windowMargin, top);
  return { left, top };
}
