// All pages in one scrolling column. Every page has a slot of its height, so
// the scroll bar is right from the start, but only the pages near the view
// are drawn, those in view first; the others are empty slots.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactElement, type ReactNode } from 'react';
import { useLatest } from '../../core/useLatest';
import type { PDFDocumentProxy } from 'pdfjs-dist';
import { createDrawQueue, DrawQueueContext } from './drawQueue';
import type { Size } from '../../documents/drawPdfPage';
import { ListPlacementContext, type ListPlacement } from './listPlacement';
import {
  aspectChanged,
  drawOrder,
  initialListTop,
  keptScrollTop,
  pageInView,
  pageSlotOffsets,
  slotGap,
  unknownAspect,
  visiblePageWindow,
} from './pageSlots';

export interface ContinuousPagesProps {
  document: PDFDocumentProxy;
  /** The reader's scroll element, which scrolls the list. */
  scroll: HTMLElement;
  width: number;
  zoom: number;
  initialPage: number;
  onVisiblePage: (page: number) => void;
  /** The content of a slot in the window; `tick` grows with every scroll frame. */
  renderPage: (page: number, onSize: (size: Size) => void, tick: number) => ReactNode;
}

// A page in view must stay there this long to be worth starting: the time
// the engine takes to draw a page on a slow machine.
const leastStaySeconds = 0.25;

interface ListView {
  top: number;
  height: number;
  tick: number;
}

export function ContinuousPages(props: ContinuousPagesProps): ReactElement {
  const { document, scroll, width, zoom, initialPage } = props;
  const pageCount = document.numPages;
  const [defaultAspect, setDefaultAspect] = useState(unknownAspect);
  const aspects = useRef(new Map<number, number>());
  const [aspectsVersion, setAspectsVersion] = useState(0);
  const [view, setView] = useState<ListView>(() => ({
    top: initialListTop(initialPage, width, zoom),
    height: 900,
    tick: 0,
  }));
  const latest = useLatest(props);

  useEffect(() => {
    let current = true;
    document
      .getPage(1)
      .then((page) => {
        const { width: pageWidth, height } = page.getViewport({ scale: 1 });
        if (current) setDefaultAspect(height / pageWidth);
      })
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, [document]);

  const offsets = useMemo(
    () => pageSlotOffsets(pageCount, width, zoom, aspects.current, defaultAspect),
    // The measured aspects live in a ref; their version says when they changed.
    [pageCount, width, zoom, defaultAspect, aspectsVersion],
  );
  const offsetsRef = useRef(offsets);
  const placedOffsets = useRef<number[] | null>(null);
  const lastReported = useRef(initialPage);
  const flying = useRef(false);
  // Where the list last put its scroll position itself; null once a scroll frame has passed.
  const placedTop = useRef<number | null>(null);
  const placement = useMemo<ListPlacement>(
    () => ({ isOwnPlacement: (scrollTop) => placedTop.current !== null && Math.abs(scrollTop - placedTop.current) < 1 }),
    [],
  );

  // Two at a time keep the engine's worker busy while the last drawing is put on screen.
  const queue = useMemo(
    () =>
      createDrawQueue(2, {
        inView: (page) => pageInView(offsetsRef.current, page, scroll.scrollTop, scroll.clientHeight),
        order: (pages) => drawOrder(pages, offsetsRef.current, scroll.scrollTop, scroll.clientHeight),
        flying: () => flying.current,
      }),
    [scroll],
  );

  // The first placement, then the same place of the same page whenever the slots change size.
  useLayoutEffect(() => {
    offsetsRef.current = offsets;
    const previous = placedOffsets.current;
    if (previous === offsets) return;
    if (!previous) {
      if (width <= 1) return;
      const { initialPage: first, document: opened } = latest.current;
      scroll.scrollTop = offsets[Math.min(first, opened.numPages) - 1] ?? 0;
    } else {
      scroll.scrollTop = keptScrollTop(previous, offsets, scroll.scrollTop);
    }
    placedOffsets.current = offsets;
    const top = scroll.scrollTop;
    placedTop.current = top;
    const height = scroll.clientHeight;
    setView((old) => ({ ...old, top, height: height || old.height }));
  }, [offsets, scroll, width]);

  useEffect(() => {
    let frame = 0;
    let last: { top: number; time: number } | null = null;
    const update = () => {
      frame = 0;
      placedTop.current = null;
      const time = performance.now();
      const top = scroll.scrollTop;
      const height = scroll.clientHeight;
      const speed = last && time > last.time ? Math.abs(top - last.top) / ((time - last.time) / 1000) : 0;
      last = { top, time };
      flying.current = speed * leastStaySeconds > (height || 900);
      // A fling ends without a scroll event of its own: the next frame sees the list at rest.
      if (flying.current) schedule();
      setView((old) => ({ top, height: height || old.height, tick: old.tick + 1 }));
      queue.viewChanged();
      const { current } = visiblePageWindow(offsetsRef.current, top, height);
      if (current !== lastReported.current) {
        lastReported.current = current;
        latest.current.onVisiblePage(current);
      }
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(update);
    };
    scroll.addEventListener('scroll', schedule, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(schedule);
    observer?.observe(scroll);
    schedule();
    return () => {
      scroll.removeEventListener('scroll', schedule);
      observer?.disconnect();
      if (frame) cancelAnimationFrame(frame);
    };
  }, [scroll, queue]);

  const sizeCallbacks = useRef(new Map<number, (size: Size) => void>());
  const onSizeOf = (page: number) => {
    let callback = sizeCallbacks.current.get(page);
    if (!callback) {
      callback = ({ width: pageWidth, height }: Size) => {
        const aspect = height / pageWidth;
        if (!Number.isFinite(aspect) || !aspectChanged(aspects.current.get(page), aspect)) return;
        aspects.current.set(page, aspect);
        setAspectsVersion((version) => version + 1);
      };
      sizeCallbacks.current.set(page, callback);
    }
    return callback;
  };

  const { start, end } = visiblePageWindow(offsets, view.top, view.height);
  const slots: ReactElement[] = [];
  for (let page = 1; page <= pageCount; page += 1) {
    const content = page >= start && page <= end ? props.renderPage(page, onSizeOf(page), view.tick) : null;
    const height = offsets[page]! - offsets[page - 1]! - slotGap;
    slots.push(<PageSlot key={page} page={page} height={height} content={content} />);
  }
  return (
    <DrawQueueContext.Provider value={queue}>
      <ListPlacementContext.Provider value={placement}>
        <div className="continuous-pages">{slots}</div>
      </ListPlacementContext.Provider>
    </DrawQueueContext.Provider>
  );
}

// An empty slot stays as it is while the list scrolls past it.
const PageSlot = memo(function PageSlot(props: { page: number; height: number; content: ReactNode }): ReactElement {
  return (
    <div
      className="continuous-page-slot"
      data-pdf-page-number={props.page}
      style={{ height: props.height, marginBottom: slotGap }}
    >
      {props.content}
    </div>
  );
});
