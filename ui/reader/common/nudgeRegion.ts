// Moving and resizing a capture rectangle from the keyboard. The rectangle
// never leaves the part of the page that the reader can see.
import type { FractionRect } from './readerTypes';

export type NudgeKey = 'Enter' | ' ' | 'ArrowLeft' | 'ArrowRight' | 'ArrowUp' | 'ArrowDown';

const minimumSide = 8;

/** `rect` and `visible` are fractions of the page; the page sizes are in pixels. */
export function nudgeRegion(
  rect: FractionRect | null,
  visible: FractionRect,
  pageWidth: number,
  pageHeight: number,
  key: NudgeKey,
  shift: boolean,
  alt: boolean,
): FractionRect {
  if (!rect) {
    return {
      x: visible.x + 0.1 * visible.width,
      y: visible.y + 0.1 * visible.height,
      width: 0.6 * visible.width,
      height: 0.25 * visible.height,
    };
  }
  if (key === 'Enter' || key === ' ') return rect;
  const step = alt ? 1 : 4;
  const dx = step / pageWidth;
  const dy = step / pageHeight;
  let { x, y, width, height } = rect;
  if (shift) {
    if (key === 'ArrowLeft') width -= dx;
    else if (key === 'ArrowRight') width += dx;
    else if (key === 'ArrowUp') height -= dy;
    else height += dy;
    width = Math.max(Math.min(minimumSide / pageWidth, visible.width), Math.min(width, visible.x + visible.width - x));
    height = Math.max(
      Math.min(minimumSide / pageHeight, visible.height),
      Math.min(height, visible.y + visible.height - y),
    );
    return { x, y, width, height };
  }
  if (key === 'ArrowLeft') x -= dx;
  else if (key === 'ArrowRight') x += dx;
  else if (key === 'ArrowUp') y -= dy;
  else y += dy;
  // max after min: a rectangle wider than the area sits at the area's left edge.
  x = Math.max(visible.x, Math.min(x, visible.x + visible.width - width));
  y = Math.max(visible.y, Math.min(y, visible.y + visible.height - height));
  return { x, y, width, height };
}
