// Which part of a page's canvas a region captures and the picture size it
// gets, and which part of the page shows for a region drawn from the keyboard.
import type { FractionRect } from '../common/readerTypes';
import type { ClientBox } from '../common/regionSpan';

/** The longer side of a captured picture, at most. */
export const captureLongestSide = 900;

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
