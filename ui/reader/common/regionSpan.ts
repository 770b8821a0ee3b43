// A region dragged out on a page, in fractions of the page.
import type { FractionRect } from './readerTypes';

/** The rectangle with the drag's start and end point at opposite corners. */
export function spanBetween(start: { x: number; y: number }, end: { x: number; y: number }): FractionRect {
  return {
    x: Math.min(start.x, end.x),
    y: Math.min(start.y, end.y),
    width: Math.abs(end.x - start.x),
    height: Math.abs(end.y - start.y),
  };
}
