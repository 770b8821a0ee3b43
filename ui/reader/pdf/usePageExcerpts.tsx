// What the reader does on a drawn page that makes or reopens excerpts: a
// settled text selection opens the colours, a selection or a tap on an
// existing excerpt opens that excerpt's toolbar, and a dragged rectangle is
// captured as a picture. One page holds at most one of the selection
// toolbar, the region with its toolbar, and the existing-excerpt toolbar.
import { useEffect, useMemo, useRef, type MutableRefObject, type ReactNode, type RefObject } from 'react';
import { useLatest } from '../../core/useLatest';
import type { PaletteKey } from '../../excerpts/palette';
import { translate } from '../../l10n';
import type { MapNode } from '../../store/types';
import { ExcerptOverlays } from '../common/ExcerptOverlays';
import type { ExcerptCallbacks, FractionRect, SelectionAnchor } from '../common/readerTypes';
import {
  anchorInPage,
  anchorOnScreen,
  dragRect,
  pageFraction,
  regionAnchor,
  type Fraction,
  type PageAnchor,
} from '../common/regionSpan';
import { useExcerptLayer } from '../common/useExcerptLayer';
import { captureRegion } from './captureRegion';
import type { PageExcerptActions } from './pageExcerptActions';
import { clearTextSelection, readSelection, selectText } from './pageSelection';
import { regionKeyProps, type RegionKeyProps } from './regionKeys';
import { excerptAtPoint, excerptOverlapping, pointAnchor, selectionLocator } from './selectionGeometry';
import { textPointNear, wordBounds } from './textPoints';
import { usePageBox } from './usePageBox';
import { usePageGestures } from './usePageGestures';

export interface PageExcerptOptions extends ExcerptCallbacks {
  nodes: readonly MapNode[];
  pageNumber: number;
  /** The page's canvas and text layer show this page in full. */
  rendered: boolean;
  page: HTMLElement | null;
  canvas: RefObject<HTMLCanvasElement | null>;
  textLayer: RefObject<HTMLDivElement | null>;
  pinching: MutableRefObject<boolean>;
  /** Turns the page after a swipe; a page of the continuous list has none. */
  onSwipe?: (step: 1 | -1) => void;
}

export interface PageExcerpts {
  /** The region drawn over the page, while there is one. */
  region: FractionRect | null;
  /** Props of the page element: focus and the keys that draw a region. */
  pageProps: RegionKeyProps;
  /** The floating toolbars, the dictionary panel and the note editor. */
  overlays: ReactNode;
}

export function usePageExcerpts(options: PageExcerptOptions): PageExcerpts {
  const latest = useLatest(options);
  // Anchors are kept as fractions of the page: a page drawn again at another
  // size, or moved, carries what floats over it along.
  const layer = useExcerptLayer<PageAnchor>();
  const shown = layer.actions;
  const dragStart = useRef<Fraction | null>(null);

  const actions = useMemo<PageExcerptActions>(() => {
    const setDrag = (start: Fraction | null) => {
      dragStart.current = start;
      shown.setDragging(start !== null);
    };
    const pageBox = () => latest.current.page?.getBoundingClientRect() ?? null;
    const onPage = (anchor: SelectionAnchor): PageAnchor | null => {
      const box = pageBox();
      return box && box.width > 0 && box.height > 0 ? anchorInPage(anchor, box) : null;
    };
    const openExcerpt = (node: MapNode, anchor: SelectionAnchor) => {
      const kept = onPage(anchor);
      if (kept) shown.showExcerpt(node.id, kept);
      else shown.closeToolbars();
    };

    const self: PageExcerptActions = {
      settle(point) {
        const now = latest.current;
        const layer = now.textLayer.current;
        if (dragStart.current || shown.region() || !now.rendered || !layer) return;
        const selection = window.getSelection();
        if (!selection || selection.isCollapsed || selection.rangeCount === 0) {
          if (!point) return;
          const box = layer.getBoundingClientRect();
          if (box.width <= 0 || box.height <= 0) return;
          const hit = excerptAtPoint(now.nodes, now.pageNumber, (point.x - box.left) / box.width, (point.y - box.top) / box.height);
          if (hit) openExcerpt(hit, pointAnchor(point));
          else shown.closeToolbars();
          return;
        }
        const settled = readSelection(layer);
        if (!settled) return;
        const hit = excerptOverlapping(now.nodes, now.pageNumber, settled.rects);
        if (hit) {
          openExcerpt(hit, settled.anchor);
          return;
        }
        const anchor = onPage(settled.anchor);
        if (anchor) shown.showSelection(settled.quote, selectionLocator(now.pageNumber, settled.rects), anchor);
        else shown.closeToolbars();
      },
      textPointNear(x, y) {
        const layer = latest.current.textLayer.current;
        return layer ? textPointNear(layer, x, y) : null;
      },
      pickWordAt(x, y) {
        const found = self.textPointNear(x, y);
        if (!found) return null;
        const bounds = wordBounds(found.node.data, found.offset);
        if (!bounds) return null;
        const start = { node: found.node, offset: bounds.start };
        selectText(start, { node: found.node, offset: bounds.end });
        self.settle();
        return start;
      },
      startRegionDrag(x, y) {
        const now = latest.current;
        const box = pageBox();
        if (!box || box.width <= 0 || box.height <= 0 || !now.rendered) return false;
        setDrag(pageFraction({ x, y }, box));
        shown.setRegion(null);
        shown.closeToolbars();
        clearTextSelection();
        return true;
      },
      updateRegionDrag(x, y, final) {
        const start = dragStart.current;
        const box = pageBox();
        if (!start || !box) return;
        const rect = dragRect(start, pageFraction({ x, y }, box));
        if (!rect) {
          if (!final) return;
          setDrag(null);
          shown.setRegion(null);
          self.settle({ x, y });
          return;
        }
        shown.setRegion(rect);
        if (final) setDrag(null);
      },
      dragOrigin() {
        const start = dragStart.current;
        const box = pageBox();
        return start && box ? { x: box.left + start.x * box.width, y: box.top + start.y * box.height } : null;
      },
      showRegion(rect) {
        setDrag(null);
        shown.closeToolbars();
        shown.setRegion(rect);
      },
      region: shown.region,
      dropRegion() {
        if (!dragStart.current && !shown.region()) return;
        setDrag(null);
        shown.setRegion(null);
      },
      closeToolbars: shown.closeToolbars,
      closePanels: shown.closePanels,
      closeAll() {
        self.dropRegion();
        self.closePanels();
      },
      swipe(step) {
        setDrag(null);
        shown.setRegion(null);
        latest.current.onSwipe?.(step);
      },
      pageBox,
      rendered: () => latest.current.rendered,
    };
    return self;
  }, [shown]);

  // A new page starts with nothing open. The same page drawn again keeps
  // what is open, re-placed over its new size.
  const { pageNumber, rendered } = options;
  useEffect(() => {
    actions.closeAll();
    shown.closeNote();
  }, [actions, shown, pageNumber]);
  const { toolbar, region, dictionary } = layer;
  const box = usePageBox(options.page, toolbar !== null || region !== null || dictionary !== null, rendered);

  usePageGestures(options, actions);
  const pageProps = regionKeyProps(options.page, actions);

  const capture = (color: PaletteKey) => {
    const now = latest.current;
    const canvas = now.canvas.current;
    const current = shown.region();
    if (!canvas || !current) return;
    const image = captureRegion(canvas, current);
    actions.dropRegion();
    if (!image) return;
    now.onQuote({
      quote: '',
      image,
      locator: { kind: 'pdf', page: now.pageNumber, rects: [{ ...current }] },
      color,
      title: translate('app.d7192bd9de34', { p0: now.pageNumber }),
    });
  };

  const overlays = (
    <ExcerptOverlays
      layer={layer}
      nodes={options.nodes}
      callbacks={options}
      place={(anchor) => (box ? anchorOnScreen(anchor, box) : null)}
      placeRegion={(rect) => (box ? regionAnchor(rect, box) : null)}
      onCapture={capture}
      onChosen={clearTextSelection}
    />
  );

  return { region, pageProps, overlays };
}
