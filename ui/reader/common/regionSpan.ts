// A region dragged out on a page, and the anchors of what floats over the
// page, in fractions of the page.
import type { FractionRect, SelectionAnchor } from './readerTypes';

/** A box in viewport pixels, as `getBoundingClientRect` gives it. */
export interface ClientBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Fraction {
  x: number;
  y: number;
}

/** A region narrower or lower than this share of the page is a click. */
export const regionMinimum = 0.008;

const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

/** The point as fractions of the page box, each kept within the page. */
export function pageFraction(point: { x: number; y: number }, page: ClientBox): Fraction {
  return { x: clamp01((point.x - page.left) / page.width), y: clamp01((point.y - page.top) / page.height) };
}

/** The rectangle with the drag's start and end point at opposite corners. */
export function spanBetween(start: { x: number; y: number }, end: { x: number; y: number }): FractionRect {
  return {
    x: Math.min(start.x, end.x),
    y: Math.min(start.y, end.y),
    width: Math.abs(end.x - start.x),
    height: Math.abs(end.y - start.y),
  };
}

/** The rectangle between two page points, or null when it is too small to be a region. */
export function dragRect(start: Fraction, end: Fraction): FractionRect | null {
  const rect = spanBetween(start, end);
  return rect.width < regionMinimum || rect.height < regionMinimum ? null : rect;
}

/**
 * A toolbar's anchor as fractions of the page. Kept so, it lands on the same
 * spot of the page when the page is drawn again at another size or moves.
 */
export interface PageAnchor {
  x: number;
  y: number;
  bottom: number;
}

export function anchorInPage(anchor: SelectionAnchor, page: ClientBox): PageAnchor {
  return {
    x: (anchor.x - page.left) / page.width,
    y: (anchor.y - page.top) / page.height,
    bottom: (anchor.bottom - page.top) / page.height,
  };
}

export function anchorOnScreen(anchor: PageAnchor, page: ClientBox): SelectionAnchor {
  return {
    x: page.left + anchor.x * page.width,
    y: page.top + anchor.y * page.height,
    bottom: page.top + anchor.bottom * page.height,
  };
}

/** The middle of the rectangle's top edge, its top and its bottom, in viewport pixels. */
export function regionAnchor(rect: FractionRect, page: ClientBox): SelectionAnchor {
  return anchorOnScreen({ x: rect.x + rect.width / 2, y: rect.y, bottom: rect.y + rect.height }, page);
}
