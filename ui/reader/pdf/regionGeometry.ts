// The rectangle dragged on a page, in fractions of the page, and the picture
// size a capture of it gets.
import type { FractionRect } from '../common/readerTypes';
import { spanBetween, type ClientBox } from '../common/regionSpan';

export interface Fraction {
  x: number;
  y: number;
}

/** A region narrower or lower than this share of the page is a click. */
export const regionMinimum = 0.008;
/** The longer side of a captured picture, at most. */
export const captureLongestSide = 900;

const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

/** The point as fractions of the page box, each kept within the page. */
export function pageFraction(point: { x: number; y: number }, page: ClientBox): Fraction {
  return { x: clamp01((point.x - page.left) / page.width), y: clamp01((point.y - page.top) / page.height) };
}

/** The rectangle between two page points, or null when it is too small to be a region. */
export function dragRect(start: Fraction, end: Fraction): FractionRect | null {
  const rect = spanBetween(start, end);
  return rect.width < regionMinimum || rect.height < regionMinimum ? null : rect;
}

export interface PixelRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The rectangle in the canvas's own pixels, so a capture keeps the resolution the page is drawn at. */
export function captureSource(rect: FractionRect, canvas: { width: number; height: number }): PixelRect {
  return {
    x: rect.x * canvas.width,
    y: rect.y * canvas.height,
    width: rect.width * canvas.width,
    height: rect.height * canvas.height,
  };
}

/** Never enlarged; the longer side at most 900 pixels. */
export function captureSize(source: { width: number; height: number }): { width: number; height: number } {
  const scale = Math.min(1, captureLongestSide / Math.max(source.width, source.height));
  return {
    width: Math.max(1, Math.round(source.width * scale)),
    height: Math.max(1, Math.round(source.height * scale)),
  };
}

/**
 * The part of the page that is on screen, as fractions of the page: the page
 * box cut by every box that clips it. Null when nothing of it shows.
 */
export function visiblePart(page: ClientBox, clips: readonly ClientBox[]): FractionRect | null {
  if (page.width <= 0 || page.height <= 0) return null;
  let left = page.left;
  let top = page.top;
  let right = page.left + page.width;
  let bottom = page.top + page.height;
  for (const clip of clips) {
    left = Math.max(left, clip.left);
    top = Math.max(top, clip.top);
    right = Math.min(right, clip.left + clip.width);
    bottom = Math.min(bottom, clip.top + clip.height);
  }
  if (right <= left || bottom <= top) return null;
  return {
    x: (left - page.left) / page.width,
    y: (top - page.top) / page.height,
    width: (right - left) / page.width,
    height: (bottom - top) / page.height,
  };
}
