// The content frame on show. A paginated section is one frame that can be
// wider than the stage, which clips it; overlays cover the frame and are
// clipped the same way, so fractions of "the frame" mean the whole frame.
import type { CSSProperties } from 'react';
import type { FractionRect } from '../common/readerTypes';

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

function overlapArea(a: Box, b: Box): number {
  const width = Math.min(a.right, b.right) - Math.max(a.left, b.left);
  const height = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
  return width > 0 && height > 0 ? width * height : 0;
}

/** The frame inside the stage that overlaps it most; null when none overlaps. */
export function currentFrame(stage: Element | null): HTMLIFrameElement | null {
  if (!stage) return null;
  const stageBox = stage.getBoundingClientRect();
  let best: HTMLIFrameElement | null = null;
  let bestArea = 0;
  for (const frame of Array.from(stage.querySelectorAll('iframe'))) {
    const area = overlapArea(frame.getBoundingClientRect(), stageBox);
    if (area > bestArea) {
      best = frame;
      bestArea = area;
    }
  }
  return best;
}

/** Where an overlay over the frame goes, relative to the reader shell, with the stage's clip. */
export function overlayPlacement(shell: Element, stage: Element, frame: Element): CSSProperties {
  const shellBox = shell.getBoundingClientRect();
  const stageBox = stage.getBoundingClientRect();
  const box = frame.getBoundingClientRect();
  const top = Math.max(0, stageBox.top - box.top);
  const right = Math.max(0, box.right - stageBox.right);
  const bottom = Math.max(0, box.bottom - stageBox.bottom);
  const left = Math.max(0, stageBox.left - box.left);
  return {
    left: box.left - shellBox.left,
    top: box.top - shellBox.top,
    width: box.width,
    height: box.height,
    clipPath: `inset(${top}px ${right}px ${bottom}px ${left}px)`,
  };
}

/** The part of the frame that the stage shows, in fractions of the frame; null when nothing shows. */
export function visibleArea(stage: Element, frame: Element): FractionRect | null {
  const box = frame.getBoundingClientRect();
  if (!(box.width > 0 && box.height > 0)) return null;
  const stageBox = stage.getBoundingClientRect();
  const left = Math.max(box.left, stageBox.left);
  const top = Math.max(box.top, stageBox.top);
  const right = Math.min(box.right, stageBox.right);
  const bottom = Math.min(box.bottom, stageBox.bottom);
  if (right <= left || bottom <= top) return null;
  return {
    x: (left - box.left) / box.width,
    y: (top - box.top) / box.height,
    width: (right - left) / box.width,
    height: (bottom - top) / box.height,
  };
}
