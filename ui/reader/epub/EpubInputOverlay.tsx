// The transparent layer over the page that takes every pointer: text
// selections built from caret positions, taps on excerpts, regions drawn
// with the pointer or the keyboard, wheel paging and text sizing.
import { useEffect, useMemo, useRef, type CSSProperties, type KeyboardEvent, type PointerEvent, type ReactElement, type RefObject } from 'react';
import { useLatest } from '../../core/useLatest';
import { isNativeIos } from '../../host/platform';
import { translate } from '../../l10n';
import type { MapNode } from '../../store/types';
import { caretRangeAt, isPointOnText } from '../common/caretHits';
import { nudgeRegion, type NudgeKey } from '../common/nudgeRegion';
import type { FractionRect, SelectionAnchor } from '../common/readerTypes';
import { RegionBox } from '../common/RegionBox';
import { dragRect, pageFraction, type Fraction } from '../common/regionSpan';
import { createWheelPager } from '../common/wheelPager';
import { zoomByWheel } from '../common/wheelZoom';
import { isExternalHref, linkAtPoint, linkHref } from './epubDocument';
import { currentFrame, visibleArea } from './epubFrame';
import type { OpenedBook } from './useEpubRendition';
import { imageExcerptAt, textExcerptAt } from './epubHits';
import { textSizeBounds } from './textSize';

export interface OverlayActions {
  stage: RefObject<HTMLDivElement | null>;
  opened: RefObject<OpenedBook | null>;
  nodes: MapNode[];
  textSize: number;
  capturing: boolean;
  region: FractionRect | null;
  setRegion(region: FractionRect | null): void;
  setDragging(dragging: boolean): void;
  showExcerpt(nodeId: string, anchor: SelectionAnchor): void;
  closeAll(): void;
  showHint(): void;
  /** Shows where a link inside the book leads. */
  followLink(link: Element): void;
  startCfi(): string | null;
  reportSelection(range: Range, cfi: string, checkLast: boolean): void;
  turn(step: -1 | 1): void;
  setTextSize(size: number): void;
}

interface Point {
  x: number;
  y: number;
}

const tapSlop = 4;
const nudgeKeys = new Set(['Enter', ' ', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown']);

interface GestureEventLike extends Event {
  scale: number;
}

export function EpubInputOverlay({
  placement,
  actions,
}: {
  placement: CSSProperties;
  actions: OverlayActions;
}): ReactElement {
  const overlay = useRef<HTMLDivElement>(null);
  const latest = useLatest(actions);
  const regionStart = useRef<Fraction | null>(null);
  const textStart = useRef<Range | null>(null);
  const textRange = useRef<Range | null>(null);
  const pressPoint = useRef<Point | null>(null);
  const pager = useMemo(() => createWheelPager(true), []);

  const frameNow = () => {
    const frame = currentFrame(latest.current.stage.current);
    const document = frame?.contentDocument ?? null;
    return frame && document ? { frame, document, box: frame.getBoundingClientRect() } : null;
  };

  const endRegionDrag = () => {
    regionStart.current = null;
    latest.current.setDragging(false);
  };

  const updateRegion = (clientX: number, clientY: number, finish: boolean) => {
    const start = regionStart.current;
    const current = frameNow();
    if (!start || !current || !(current.box.width > 0 && current.box.height > 0)) return;
    const rect = dragRect(start, pageFraction({ x: clientX, y: clientY }, current.box));
    if (rect) latest.current.setRegion(rect);
    else if (finish) latest.current.setRegion(null);
    if (finish) endRegionDrag();
  };

  // Wheel and pinch need listeners that may cancel the browser's default.
  useEffect(() => {
    const element = overlay.current;
    if (!element) return;
    let pinchBase = 100;
    const onWheel = (event: WheelEvent) => {
      const now = latest.current;
      if (now.capturing) return;
      if (event.ctrlKey) {
        event.preventDefault();
        now.setTextSize(zoomByWheel(now.textSize, event.deltaY, textSizeBounds.min, textSizeBounds.max));
        return;
      }
      const paging = pager(event, event.timeStamp || performance.now());
      if (paging.handled) event.preventDefault();
      if (paging.page !== 0) now.turn(paging.page);
    };
    const onGestureStart = (event: Event) => {
      event.preventDefault();
      pinchBase = latest.current.textSize;
    };
    const onGestureChange = (event: Event) => {
      event.preventDefault();
      latest.current.setTextSize(pinchBase * (event as GestureEventLike).scale);
    };
    element.addEventListener('wheel', onWheel, { passive: false });
    element.addEventListener('gesturestart', onGestureStart);
    element.addEventListener('gesturechange', onGestureChange);
    return () => {
      element.removeEventListener('wheel', onWheel);
      element.removeEventListener('gesturestart', onGestureStart);
      element.removeEventListener('gesturechange', onGestureChange);
    };
  }, [pager]);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    const now = latest.current;
    if (event.button !== 0 || !event.isPrimary || now.capturing) return;
    const current = frameNow();
    if (!current) return;
    event.preventDefault();
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // A pointer that cannot be captured still works inside the overlay.
    }
    now.closeAll();
    const x = event.clientX - current.box.left;
    const y = event.clientY - current.box.top;
    const link = linkAtPoint(current.document, x, y);
    if (link) {
      regionStart.current = null;
      textStart.current = null;
      pressPoint.current = null;
      try {
        event.currentTarget.releasePointerCapture(event.pointerId);
      } catch {
        // Already released.
      }
      // The link is followed here, never clicked in the frame: WebKit runs no
      // listener in a frame without scripts, the engine's included, so a
      // click there loaded the link's address in the frame itself, and the
      // book area stayed blank.
      if (isExternalHref(linkHref(link))) now.showHint();
      else now.followLink(link);
      return;
    }
    pressPoint.current = { x: event.clientX, y: event.clientY };
    textRange.current = null;
    textStart.current = isPointOnText(current.document, x, y)
      ? (caretRangeAt(current.document, x, y)?.cloneRange() ?? null)
      : null;
    current.document.getSelection()?.removeAllRanges();
    if (!textStart.current && current.box.width > 0 && current.box.height > 0) {
      regionStart.current = pageFraction({ x: event.clientX, y: event.clientY }, current.box);
      now.setDragging(true);
    } else {
      regionStart.current = null;
    }
  };

  const extendText = (clientX: number, clientY: number) => {
    const start = textStart.current;
    const current = frameNow();
    if (!start || !current) return;
    const caret = caretRangeAt(current.document, clientX - current.box.left, clientY - current.box.top);
    if (!caret) return;
    const range = current.document.createRange();
    try {
      if (start.compareBoundaryPoints(Range.START_TO_START, caret) <= 0) {
        range.setStart(start.startContainer, start.startOffset);
        range.setEnd(caret.startContainer, caret.startOffset);
      } else {
        range.setStart(caret.startContainer, caret.startOffset);
        range.setEnd(start.startContainer, start.startOffset);
      }
    } catch {
      return;
    }
    const chosen = current.document.getSelection();
    chosen?.removeAllRanges();
    chosen?.addRange(range);
    textRange.current = range;
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (!event.currentTarget.hasPointerCapture(event.pointerId)) return;
    if (regionStart.current) updateRegion(event.clientX, event.clientY, false);
    else if (textStart.current) extendText(event.clientX, event.clientY);
  };

  const tapHit = (clientX: number, clientY: number) => {
    const now = latest.current;
    const current = frameNow();
    if (!current) return;
    const { box } = current;
    const layout = box.width > 0 ? { width: box.width, height: box.height, fontSize: now.textSize } : null;
    const fx = (clientX - box.left) / box.width;
    const fy = (clientY - box.top) / box.height;
    const rendition = now.opened.current?.rendition;
    const node =
      imageExcerptAt(now.nodes, now.startCfi(), fx, fy, layout) ??
      (rendition
        ? textExcerptAt(now.nodes, current.document, clientX - box.left, clientY - box.top, (cfi) =>
            rendition.getRange(cfi),
          )
        : null);
    if (!node) return;
    now.setRegion(null);
    now.showExcerpt(node.id, { x: clientX, y: clientY, bottom: clientY });
  };

  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    const target = event.currentTarget;
    if (!target.hasPointerCapture(event.pointerId)) return;
    if (regionStart.current) {
      updateRegion(event.clientX, event.clientY, true);
    } else if (textStart.current) {
      extendText(event.clientX, event.clientY);
      const range = textRange.current;
      const current = frameNow();
      const contents = latest.current.opened.current?.rendition
        .getContents()
        .find((item) => item.document === current?.document);
      if (range && !range.collapsed && contents) {
        try {
          latest.current.reportSelection(range, contents.cfiFromRange(range), false);
        } catch {
          // No CFI for this selection.
        }
      }
    }
    const press = pressPoint.current;
    if (press && Math.hypot(event.clientX - press.x, event.clientY - press.y) <= tapSlop) {
      tapHit(event.clientX, event.clientY);
    }
    pressPoint.current = null;
    textStart.current = null;
    try {
      target.releasePointerCapture(event.pointerId);
    } catch {
      // Already released.
    }
  };

  const onPointerCancel = () => {
    regionStart.current = null;
    textStart.current = null;
    latest.current.setDragging(false);
    latest.current.setRegion(null);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const now = latest.current;
    if (!now.region && !['Enter', ' ', 'Escape'].includes(event.key)) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      now.setRegion(null);
      endRegionDrag();
      return;
    }
    if (!nudgeKeys.has(event.key)) return;
    event.preventDefault();
    event.stopPropagation();
    if (now.capturing) return;
    const current = frameNow();
    const stage = now.stage.current;
    if (!current || !stage || !(current.box.width > 0 && current.box.height > 0)) return;
    const visible = visibleArea(stage, current.frame);
    if (!visible) return;
    const rect = nudgeRegion(
      now.region,
      visible,
      current.box.width,
      current.box.height,
      event.key as NudgeKey,
      event.shiftKey,
      event.altKey,
    );
    endRegionDrag();
    now.setRegion(rect);
  };

  const region = actions.region;
  return (
    <div
      ref={overlay}
      className="epub-region-overlay"
      style={{ ...placement, pointerEvents: isNativeIos() ? 'none' : undefined }}
      tabIndex={0}
      role="group"
      aria-label={translate('app.82961a2ca7fa')}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerCancel}
      onKeyDown={onKeyDown}
    >
      {region && <RegionBox rect={region} />}
    </div>
  );
}
