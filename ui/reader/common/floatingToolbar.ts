// What the three floating toolbars share: their place on the screen, and
// keeping a mouse press on them from ending the page's text selection.
import { useRef, type CSSProperties, type MouseEvent, type PointerEvent, type RefObject } from 'react';
import type { SelectionAnchor } from './readerTypes';
import { floatingToolbarPlacement, windowViewport } from './floatingPlacement';
import { useToolbarWidth } from './useToolbarWidth';

export function useToolbarPlace(toolbar: RefObject<HTMLElement | null>, anchor: SelectionAnchor): CSSProperties {
  const width = useToolbarWidth(toolbar);
  const { left, top } = floatingToolbarPlacement(anchor, width, windowViewport());
  return { left, top };
}

export interface PressGuard {
  onPointerDown: (event: PointerEvent) => void;
  onMouseDown: (event: MouseEvent) => void;
}

/** Cancels presses of a real mouse only; touch and pen presses go on as usual. */
export function useMousePressGuard(): PressGuard {
  const pointerType = useRef('mouse');
  return {
    onPointerDown: (event) => {
      pointerType.current = event.pointerType || 'mouse';
    },
    onMouseDown: (event) => {
      if (pointerType.current === 'mouse') event.preventDefault();
    },
  };
}
