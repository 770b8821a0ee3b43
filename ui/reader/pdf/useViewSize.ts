// The content box of a reader's scroll element, as the pages are laid out in it.
import { useLayoutEffect, useState } from 'react';
import type { Size } from '../../documents/drawPdfPage';

const unmeasured: Size = { width: 720, height: 900 };

/** The element's box inside its padding, where the pages go. */
export function contentBox(element: HTMLElement): Size {
  const style = getComputedStyle(element);
  const horizontal = (Number.parseFloat(style.paddingLeft) || 0) + (Number.parseFloat(style.paddingRight) || 0);
  const vertical = (Number.parseFloat(style.paddingTop) || 0) + (Number.parseFloat(style.paddingBottom) || 0);
  return { width: element.clientWidth - horizontal, height: element.clientHeight - vertical };
}

/**
 * Changes of less than a pixel keep the size, so they draw nothing again.
 * A hidden element (a panel behind the other phone tab) keeps its last size
 * too, so its page is ready when it shows again.
 */
export function useViewSize(element: HTMLElement | null): Size {
  const [size, setSize] = useState(unmeasured);
  useLayoutEffect(() => {
    if (!element) return;
    const measured = ({ width, height }: Size) => {
      if (width <= 0 || height <= 0) return;
      setSize((previous) =>
        Math.abs(previous.width - width) >= 1 || Math.abs(previous.height - height) >= 1 ? { width, height } : previous,
      );
    };
    measured(contentBox(element));
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1]?.contentRect;
      if (box) measured({ width: box.width, height: box.height });
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [element]);
  return size;
}
