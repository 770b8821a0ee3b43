// Two fingers on a page zoom the reader: the page is only scaled while the
// fingers move and drawn once at the end.
import { useEffect, type MutableRefObject } from 'react';
import { useLatest } from '../../core/useLatest';
import { clampZoom, pinchZoom } from './zoomSteps';

interface Pinch {
  distance: number;
  zoom: number;
  preview: number;
}

function fingerDistance(touches: TouchList): number {
  const a = touches[0]!;
  const b = touches[1]!;
  return Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY);
}

export interface TouchPinchOptions {
  zoom: number;
  onZoom: (zoom: number) => void;
  /** A pinch ends whatever the reader was doing on the page. */
  onStart: () => void;
  /** True while a pinch runs, for the engine's own gesture events to stand aside. */
  running: MutableRefObject<boolean>;
}

export function useTouchPinch(page: HTMLElement | null, options: TouchPinchOptions): void {
  const latest = useLatest(options);

  useEffect(() => {
    if (!page) return;
    let pinch: Pinch | null = null;
    const stop = () => {
      pinch = null;
      latest.current.running.current = false;
      page.style.transform = '';
    };
    const onTouchStart = (event: TouchEvent) => {
      if (event.touches.length !== 2) return;
      pinch = { distance: fingerDistance(event.touches), zoom: latest.current.zoom, preview: 1 };
      latest.current.running.current = true;
      latest.current.onStart();
    };
    const onTouchMove = (event: TouchEvent) => {
      if (!pinch || event.touches.length < 2) return;
      event.preventDefault();
      const target = clampZoom((pinch.zoom * fingerDistance(event.touches)) / Math.max(1, pinch.distance));
      pinch.preview = target / pinch.zoom;
      page.style.transform = `scale(${pinch.preview})`;
    };
    const onTouchEnd = (event: TouchEvent) => {
      if (!pinch || event.touches.length >= 2) return;
      const { zoom, preview } = pinch;
      stop();
      latest.current.onZoom(pinchZoom(zoom, preview));
    };
    page.addEventListener('touchstart', onTouchStart, { passive: true });
    page.addEventListener('touchmove', onTouchMove, { passive: false });
    page.addEventListener('touchend', onTouchEnd);
    page.addEventListener('touchcancel', stop);
    return () => {
      page.removeEventListener('touchstart', onTouchStart);
      page.removeEventListener('touchmove', onTouchMove);
      page.removeEventListener('touchend', onTouchEnd);
      page.removeEventListener('touchcancel', stop);
      if (pinch) stop();
    };
  }, [page]);
}
