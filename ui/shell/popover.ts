import { useEffect, type FocusEvent, type KeyboardEvent, type RefObject } from 'react';

export interface PopoverDismissHandlers {
  onKeyDown: (event: KeyboardEvent) => void;
  onBlur: (event: FocusEvent) => void;
}

/**
 * The shared behaviour of the shell's small popovers: while open, the first
 * enabled control takes the focus; a pointer press or the focus moving outside
 * the anchor closes it; Escape closes it and gives the focus back to its button.
 */
export function usePopoverDismiss(
  open: boolean,
  anchor: RefObject<HTMLElement | null>,
  popover: RefObject<HTMLElement | null>,
  firstSelector: string,
  close: () => void,
  closeAndReturnFocus: () => void,
): PopoverDismissHandlers {
  useEffect(() => {
    if (!open) return;
    popover.current?.querySelector<HTMLElement>(firstSelector)?.focus();
    const onPointerDown = (event: PointerEvent) => {
      if (!anchor.current?.contains(event.target as Node)) close();
    };
    document.addEventListener('pointerdown', onPointerDown);
    return () => document.removeEventListener('pointerdown', onPointerDown);
    // Only opening and closing matter; the callbacks are fresh closures each render.
  }, [open]);

  return {
    onKeyDown: (event) => {
      if (event.key !== 'Escape' || !open) return;
      event.preventDefault();
      closeAndReturnFocus();
    },
    onBlur: (event) => {
      const next = event.relatedTarget;
      if (open && next instanceof Node && !anchor.current?.contains(next)) close();
    },
  };
}
