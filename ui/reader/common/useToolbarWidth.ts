import { useLayoutEffect, useState, type RefObject } from 'react';

// Stands in until the toolbar has been measured once.
const unmeasuredWidth = 280;

/** The toolbar's rendered width, measured on mount and whenever it resizes. */
export function useToolbarWidth(toolbar: RefObject<HTMLElement | null>): number {
  const [width, setWidth] = useState(unmeasuredWidth);
  useLayoutEffect(() => {
    const element = toolbar.current;
    if (!element) return;
    const measure = () => {
      const measured = element.getBoundingClientRect().width;
      if (measured > 0) setWidth(measured);
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [toolbar]);
  return width;
}
