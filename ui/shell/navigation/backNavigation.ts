import { useEffect } from 'react';
import { useLatest } from '../../core/useLatest';
import { isAndroidHost, isSmallPhone } from '../../host/platform';
import type { Point } from '../../store/types';
import { loadAppPlugin } from './appPlugin';

const edgeWidth = 28;
const minimumTravel = 80;
const triggerSpacingMs = 500;

export function isBackSwipe(start: Point, end: Point): boolean {
  const dx = end.x - start.x;
  const dy = end.y - start.y;
  return start.x <= edgeWidth && dx >= minimumTravel && dx > 2 * Math.abs(dy);
}

const dialogCloseSelector = [
  '#app-dialog-title ~ form button[type="button"]',
  '.dialog-header button',
  '.note-editor-actions button[type="button"]',
].join(', ');

/** Closes the topmost modal or, with none open, the open menu; true when something was closed. */
export function closeTopmostDialog(): boolean {
  const backdrops = document.querySelectorAll<HTMLElement>('.modal-backdrop');
  const topmost = backdrops[backdrops.length - 1];
  if (topmost) {
    const close = topmost.querySelector<HTMLElement>(dialogCloseSelector);
    if (!close) return false;
    close.click();
    return true;
  }
  const expanded = document.querySelectorAll<HTMLElement>('button[aria-expanded="true"]');
  const menuButton = expanded[expanded.length - 1];
  if (!menuButton) return false;
  menuButton.click();
  return true;
}

function startsOnExcludedTarget(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('input, textarea, select, .workspace-divider') !== null;
}

function selectionIsCollapsed(): boolean {
  const selection = typeof window.getSelection === 'function' ? window.getSelection() : null;
  return !selection || selection.isCollapsed;
}

/** Installs the phone back gesture (edge swipe, and the Android back button) for the App's lifetime. */
export function useBackGesture(handler: () => void): void {
  const latest = useLatest(handler);

  useEffect(() => {
    let lastTrigger = 0;
    let start: Point | null = null;

    const trigger = () => {
      if (!isSmallPhone()) return;
      const now = Date.now();
      if (now - lastTrigger < triggerSpacingMs) return;
      lastTrigger = now;
      latest.current();
    };

    const onTouchStart = (event: TouchEvent) => {
      start = null;
      if (!isSmallPhone() || event.touches.length !== 1 || !selectionIsCollapsed()) return;
      if (startsOnExcludedTarget(event.target)) return;
      const touch = event.touches[0]!;
      if (touch.clientX <= edgeWidth) start = { x: touch.clientX, y: touch.clientY };
    };
    const onTouchEnd = (event: TouchEvent) => {
      const from = start;
      start = null;
      const touch = event.changedTouches[0];
      if (from && touch && isBackSwipe(from, { x: touch.clientX, y: touch.clientY })) trigger();
    };
    const onTouchCancel = () => {
      start = null;
    };

    document.addEventListener('touchstart', onTouchStart, { passive: true });
    document.addEventListener('touchend', onTouchEnd, { passive: true });
    document.addEventListener('touchcancel', onTouchCancel);

    let unmounted = false;
    let unregister: (() => void) | null = null;
    if (isSmallPhone() && isAndroidHost()) {
      loadAppPlugin()
        .then((plugin) => plugin.onBackButton(trigger))
        .then((remove) => {
          if (unmounted) remove();
          else unregister = remove;
        })
        .catch(() => console.warn('Phone back handler could not register'));
    }

    return () => {
      unmounted = true;
      document.removeEventListener('touchstart', onTouchStart);
      document.removeEventListener('touchend', onTouchEnd);
      document.removeEventListener('touchcancel', onTouchCancel);
      unregister?.();
    };
  }, []);
}
