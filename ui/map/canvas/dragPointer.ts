// Where the pointer is during a card drag, for the detach zone: a touch drag
// reports its finger in `touches`, and on release only in `changedTouches`.

import type { Point } from '../mapTypes';

export function pointerOf(event: MouseEvent | TouchEvent): Point | null {
  if ('touches' in event) {
    const touch = event.touches[0] ?? event.changedTouches[0];
    return touch ? { x: touch.clientX, y: touch.clientY } : null;
  }
  return { x: event.clientX, y: event.clientY };
}

/** Edges included. */
export function isInside(point: Point | null, rect: DOMRectReadOnly | null): boolean {
  if (!point || !rect) return false;
  return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top && point.y <= rect.bottom;
}
