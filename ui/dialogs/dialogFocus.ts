// Keyboard behaviour shared by the map's dialogs and the readers' note
// editor: focus moves in on opening and goes back on closing, Tab wraps
// inside, Escape closes.
import { useEffect, useRef, type KeyboardEvent, type RefObject } from 'react';

const focusable = 'button:not(:disabled), textarea, input, select, [tabindex]:not([tabindex="-1"])';

export function useDialogFocus(
  box: RefObject<HTMLElement | null>,
  onClose: () => void,
  initial?: (box: HTMLElement) => HTMLElement | null,
): (event: KeyboardEvent) => void {
  const chooseInitial = useRef(initial);
  useEffect(() => {
    const previous = document.activeElement;
    const element = box.current;
    if (element) (chooseInitial.current?.(element) ?? element.querySelector<HTMLElement>(focusable))?.focus();
    return () => {
      if (previous instanceof HTMLElement && previous.isConnected) previous.focus({ preventScroll: true });
    };
  }, [box]);

  return (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onClose();
      return;
    }
    if (event.key !== 'Tab' || !box.current) return;
    const items = [...box.current.querySelectorAll<HTMLElement>(focusable)];
    const first = items[0];
    const last = items[items.length - 1];
    if (!first || !last) return;
    const active = document.activeElement;
    if (event.shiftKey && (active === first || !box.current.contains(active))) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (active === last || !box.current.contains(active))) {
      event.preventDefault();
      first.focus();
    }
  };
}
