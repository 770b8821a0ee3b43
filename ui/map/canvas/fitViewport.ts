// Where the view goes when the map first shows and whenever the focus changes.
// A map that fits at a readable zoom is shown whole; a larger one is shown
// from its anchor card, at the left, so that its first cards can be read.

import { getViewportForBounds } from '@xyflow/react';

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Viewport {
  x: number;
  y: number;
  zoom: number;
}

/** Share of the canvas kept free around the whole map, as a margin factor. */
const fitMargin = 0.18;
const fitMinZoom = 0.01;
const fitMaxZoom = 1;
/** Below this zoom the whole map is too small to read. */
const readableZoom = 0.65;
const anchorInset = 32;
const anchorMinZoom = 0.2;
const anchorMaxZoom = 0.85;

function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

/** Free pixels on each side of one dimension for the margin factor. */
function sideMargin(size: number): number {
  return Math.floor((size - size / (1 + fitMargin)) / 2);
}

/** The viewport that shows `bounds` whole and centred, with the margin on every side. */
export function wholeMapViewport(bounds: Rect, width: number, height: number): Viewport {
  const freeWidth = width - 2 * sideMargin(width);
  const freeHeight = height - 2 * sideMargin(height);
  // An empty extent fits at any zoom; Infinity clamps to the largest.
  const zoom = clamp(Math.min(freeWidth / bounds.width, freeHeight / bounds.height), fitMinZoom, fitMaxZoom);
  return {
    x: width / 2 - (bounds.x + bounds.width / 2) * zoom,
    y: height / 2 - (bounds.y + bounds.height / 2) * zoom,
    zoom,
  };
}

export function fitViewport(all: Rect, anchor: Rect, width: number, height: number): Viewport | null {
  if (!(width > 0) || !(height > 0)) return null;
  const whole = wholeMapViewport(all, width, height);
  if (whole.zoom >= readableZoom) return whole;
  const zoom = clamp((width - 2 * anchorInset) / anchor.width, anchorMinZoom, anchorMaxZoom);
  return {
    x: anchorInset - anchor.x * zoom,
    y: height / 2 - (anchor.y + anchor.height / 2) * zoom,
    zoom,
  };
}

/** The smallest rectangle holding every one of `rects`; null for none. */
export function boundsOf(rects: readonly Rect[]): Rect | null {
  if (rects.length === 0) return null;
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const rect of rects) {
    left = Math.min(left, rect.x);
    top = Math.min(top, rect.y);
    right = Math.max(right, rect.x + rect.width);
    bottom = Math.max(bottom, rect.y + rect.height);
  }
  return { x: left, y: top, width: right - left, height: bottom - top };
}

/**
 * The view the fit button gives: every measured card of the whole map,
 * centred, with a tenth of the canvas kept free, as React Flow's own fit
 * button did when it held every card (it now holds only those near the view).
 */
export function fitButtonViewport(
  measured: readonly Rect[],
  width: number,
  height: number,
  minZoom: number,
  maxZoom: number,
): Viewport | null {
  const bounds = boundsOf(measured);
  if (!bounds) return null;
  return getViewportForBounds(bounds, width, height, minZoom, maxZoom, 0.1);
}

/** Room kept between a card brought into view and the canvas's edge. */
const revealMargin = 24;

/**
 * The viewport moved the least distance that shows `card` whole; null when it
 * shows already. The zoom stays, unless the card cannot fit at it: then it is
 * lowered until the card fits.
 */
export function revealViewport(card: Rect, view: Viewport, width: number, height: number): Viewport | null {
  if (!(width > 0) || !(height > 0)) return null;
  const room = (size: number) => size - 2 * revealMargin;
  const fitting = Math.min(view.zoom, room(width) / card.width, room(height) / card.height);
  const zoom = fitting > 0 && fitting < view.zoom ? fitting : view.zoom;
  const shift = (start: number, size: number, length: number) => {
    const end = start + size;
    if (start < revealMargin || size > room(length)) return revealMargin - start;
    if (end > length - revealMargin) return length - revealMargin - end;
    return 0;
  };
  const dx = shift(view.x + card.x * zoom, card.width * zoom, width);
  const dy = shift(view.y + card.y * zoom, card.height * zoom, height);
  if (dx === 0 && dy === 0 && zoom === view.zoom) return null;
  return { x: view.x + dx, y: view.y + dy, zoom };
}
