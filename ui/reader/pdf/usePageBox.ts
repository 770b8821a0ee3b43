// Where a page lies on the screen, for what floats over it: measured again
// when the page is drawn at another size, when a pane around it scrolls or
// changes size, and when the window does.
import { useLayoutEffect, useState } from 'react';
import type { ClientBox } from '../common/regionSpan';

function sameBox(a: ClientBox, b: ClientBox): boolean {
  return a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height;
}

/**
 * Null while nothing is `watching`, so a page with nothing open over it
 * measures nothing as the list scrolls. `drawn` changes when the page shows a
 * new drawing, which may have another size.
 */
export function usePageBox(page: HTMLElement | null, watching: boolean, drawn: unknown): ClientBox | null {
  const [box, setBox] = useState<ClientBox | null>(null);
  useLayoutEffect(() => {
    if (!page || !watching) return;
    const measure = () => {
      const { left, top, width, height } = page.getBoundingClientRect();
      const next = { left, top, width, height };
      setBox((previous) => (previous && sameBox(previous, next) ? previous : next));
    };
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(page);
    for (let pane = page.closest('.pdf-scroll'); pane; pane = pane.parentElement?.closest('.pdf-scroll') ?? null) {
      observer?.observe(pane);
    }
    window.addEventListener('resize', measure);
    window.document.addEventListener('scroll', measure, { capture: true, passive: true });
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', measure);
      window.document.removeEventListener('scroll', measure, true);
    };
  }, [page, watching, drawn]);
  return watching ? box : null;
}
