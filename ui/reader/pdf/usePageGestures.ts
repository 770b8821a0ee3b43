// The pointer, touch and key input of a drawn page, turned into the page's
// excerpt actions: selections settle, presses away from the text draw a
// region, a long press picks a word, a swipe turns the page.
import { useContext, useEffect, useRef, type MutableRefObject, type RefObject } from 'react';
import { isNativeIos } from '../../host/platform';
import type { MapNode } from '../../store/types';
import { acceptsReaderKey } from '../common/readerKeys';
import { extendFrom, hasTextSelection } from './pageSelection';
import type { TextPoint } from './textPoints';
import type { PageExcerptActions } from './pageExcerptActions';
import { ListPlacementContext } from './listPlacement';

const selectionQuietMs = 120;
const touchSettleMs = 160;
const contextMenuSettleMs = 80;
const longPressMs = 500;
const longPressSlop = 12;
// A swipe: this far sideways, and (for a drag) no further than that up or down.
const swipeDistance = 60;
const dragSwipeRise = 40;
const swipeSlant = 1.4;
// Browsers follow a touch with mouse events of their own; those are not the reader's mouse.
const touchMouseEchoMs = 800;

interface Press {
  x: number;
  y: number;
  longPressed: boolean;
  anchor: TextPoint | null;
}

/** The element whose scrolling moves the page: the list's in continuous mode, else the reader's. */
function scrollRoot(page: HTMLElement): HTMLElement | null {
  return page.closest<HTMLElement>('.pdf-scroll.is-continuous') ?? page.closest<HTMLElement>('.pdf-scroll');
}

function isTouchSelection(layer: HTMLElement | null): boolean {
  return layer !== null && hasTextSelection(layer);
}

export interface PageGestureInputs {
  page: HTMLElement | null;
  textLayer: RefObject<HTMLDivElement | null>;
  pinching: MutableRefObject<boolean>;
  nodes: readonly MapNode[];
  rendered: boolean;
}

export function usePageGestures(inputs: PageGestureInputs, actions: PageExcerptActions): void {
  const { page, textLayer, pinching, nodes, rendered } = inputs;

  // Settling 120 ms after the last change of the selection; a new page, new
  // excerpts or a new drawing drop the wait.
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onChange = () => {
      clearTimeout(timer);
      timer = setTimeout(() => actions.settle(), selectionQuietMs);
    };
    window.document.addEventListener('selectionchange', onChange);
    return () => {
      window.document.removeEventListener('selectionchange', onChange);
      clearTimeout(timer);
    };
  }, [actions, page, nodes, rendered]);

  const lastTouch = useRef(-Infinity);

  // Mouse, context menu and key releases.
  useEffect(() => {
    if (!page) return;
    const fromTouch = () => performance.now() - lastTouch.current < touchMouseEchoMs;
    let contextTimer: ReturnType<typeof setTimeout> | undefined;
    const onMouseDown = (event: MouseEvent) => {
      if (event.button !== 0 || fromTouch() || !page.contains(event.target as Node)) return;
      if (actions.textPointNear(event.clientX, event.clientY)) return;
      if (actions.startRegionDrag(event.clientX, event.clientY)) event.preventDefault();
    };
    const onMouseMove = (event: MouseEvent) => {
      if (actions.dragOrigin()) actions.updateRegionDrag(event.clientX, event.clientY, false);
    };
    const onMouseUp = (event: MouseEvent) => {
      if (event.button !== 0 || fromTouch()) return;
      if (actions.dragOrigin()) actions.updateRegionDrag(event.clientX, event.clientY, true);
      else if (page.contains(event.target as Node)) actions.settle({ x: event.clientX, y: event.clientY });
    };
    const onContextMenu = (event: MouseEvent) => {
      const layer = textLayer.current;
      if (!layer || !layer.contains(event.target as Node)) return;
      event.preventDefault();
      const point = { x: event.clientX, y: event.clientY };
      clearTimeout(contextTimer);
      contextTimer = setTimeout(() => actions.settle(point), contextMenuSettleMs);
    };
    const root = scrollRoot(page);
    const onKeyUp = (event: KeyboardEvent) => {
      if (root?.contains(event.target as Node)) actions.settle();
    };
    page.addEventListener('mousedown', onMouseDown);
    window.addEventListener('mousemove', onMouseMove);
    window.addEventListener('mouseup', onMouseUp);
    page.addEventListener('contextmenu', onContextMenu);
    window.document.addEventListener('keyup', onKeyUp);
    return () => {
      page.removeEventListener('mousedown', onMouseDown);
      window.removeEventListener('mousemove', onMouseMove);
      window.removeEventListener('mouseup', onMouseUp);
      page.removeEventListener('contextmenu', onContextMenu);
      window.document.removeEventListener('keyup', onKeyUp);
      clearTimeout(contextTimer);
    };
  }, [page, actions, textLayer]);

  // One finger: a press near text may become a long press that picks a word;
  // a press away from text draws a region; a quick sideways move turns the page.
  useEffect(() => {
    if (!page) return;
    let press: Press | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let settleTimer: ReturnType<typeof setTimeout> | undefined;
    const endTimer = () => {
      clearTimeout(timer);
      timer = undefined;
    };
    const onTouchStart = (event: TouchEvent) => {
      lastTouch.current = performance.now();
      if (event.touches.length === 2) {
        endTimer();
        press = null;
        actions.closeAll();
        return;
      }
      if (event.touches.length !== 1) {
        endTimer();
        press = null;
        return;
      }
      if (pinching.current) return;
      if (isTouchSelection(textLayer.current)) {
        endTimer();
        press = null;
        return;
      }
      const touch = event.touches[0]!;
      const onPage = page.contains(event.target as Node);
      if (onPage && !actions.textPointNear(touch.clientX, touch.clientY) && actions.startRegionDrag(touch.clientX, touch.clientY)) {
        event.preventDefault();
        return;
      }
      press = { x: touch.clientX, y: touch.clientY, longPressed: false, anchor: null };
      endTimer();
      // The iPhone and iPad hosts pick words on a long press themselves.
      if (!onPage || !actions.rendered() || isNativeIos()) return;
      timer = setTimeout(() => {
        timer = undefined;
        const current = press;
        if (!current) return;
        current.longPressed = true;
        if (isTouchSelection(textLayer.current)) {
          actions.settle();
          return;
        }
        current.anchor = actions.pickWordAt(current.x, current.y);
        if (!current.anchor) current.longPressed = false;
      }, longPressMs);
    };
    const onTouchMove = (event: TouchEvent) => {
      lastTouch.current = performance.now();
      if (pinching.current) return;
      const touch = event.touches[0];
      if (!touch) return;
      if (actions.dragOrigin()) {
        event.preventDefault();
        actions.updateRegionDrag(touch.clientX, touch.clientY, false);
        return;
      }
      if (!press) return;
      if (!press.longPressed) {
        if (Math.hypot(touch.clientX - press.x, touch.clientY - press.y) > longPressSlop) endTimer();
        return;
      }
      if (!press.anchor) return;
      const finger = actions.textPointNear(touch.clientX, touch.clientY);
      if (!finger) return;
      try {
        extendFrom(press.anchor, finger);
      } catch {
        // The range could not be built; the previous selection stays.
        return;
      }
      actions.settle();
    };
    const onTouchEnd = (event: TouchEvent) => {
      lastTouch.current = performance.now();
      if (pinching.current) return;
      const touch = event.changedTouches[0];
      if (!touch) return;
      const origin = actions.dragOrigin();
      if (origin) {
        event.preventDefault();
        const dx = touch.clientX - origin.x;
        const dy = touch.clientY - origin.y;
        if (Math.abs(dx) > swipeDistance && Math.abs(dy) < dragSwipeRise) actions.swipe(dx < 0 ? 1 : -1);
        else actions.updateRegionDrag(touch.clientX, touch.clientY, true);
        return;
      }
      endTimer();
      const ended = press;
      press = null;
      if (!ended) return;
      const dx = touch.clientX - ended.x;
      const dy = touch.clientY - ended.y;
      if (
        !ended.longPressed &&
        Math.abs(dx) > swipeDistance &&
        Math.abs(dx) > swipeSlant * Math.abs(dy) &&
        !isTouchSelection(textLayer.current)
      ) {
        actions.swipe(dx < 0 ? 1 : -1);
        return;
      }
      const point = { x: touch.clientX, y: touch.clientY };
      clearTimeout(settleTimer);
      settleTimer = setTimeout(() => actions.settle(point), touchSettleMs);
    };
    const onTouchCancel = () => {
      endTimer();
      press = null;
      actions.dropRegion();
    };
    page.addEventListener('touchstart', onTouchStart, { passive: false });
    page.addEventListener('touchmove', onTouchMove, { passive: false });
    page.addEventListener('touchend', onTouchEnd, { passive: false });
    page.addEventListener('touchcancel', onTouchCancel);
    return () => {
      page.removeEventListener('touchstart', onTouchStart);
      page.removeEventListener('touchmove', onTouchMove);
      page.removeEventListener('touchend', onTouchEnd);
      page.removeEventListener('touchcancel', onTouchCancel);
      endTimer();
      clearTimeout(settleTimer);
    };
  }, [page, actions, textLayer, pinching]);

  // What closes the toolbars: a press elsewhere, scrolling, Escape, a Ctrl+wheel zoom.
  const placement = useContext(ListPlacementContext);
  useEffect(() => {
    if (!page) return;
    const root = scrollRoot(page);
    const listPage = root !== null && root !== page.closest('.pdf-scroll');
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Element | null;
      if (target?.closest?.('.selection-toolbar, .dictionary-panel')) return;
      actions.closePanels();
      // The reader's own toolbar zooms the page under the region, which goes with it.
      if (!actions.dragOrigin() && !target?.closest?.('.reader-toolbar')) actions.dropRegion();
    };
    const onScroll = (event: Event) => {
      const target = event.target;
      if (!(target instanceof Node) || !target.contains(page)) return;
      // The list keeping its page in place through a zoom moves nothing under the reader.
      if (listPage && target instanceof Element && placement?.isOwnPlacement(target.scrollTop)) return;
      actions.closeToolbars();
      // The list's pages also let their region go: it would float away from its anchor.
      if (listPage && !actions.dragOrigin()) actions.dropRegion();
    };
    const onWheel = (event: WheelEvent) => {
      if (event.ctrlKey && root?.contains(event.target as Node)) actions.closeToolbars();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && acceptsReaderKey(event)) actions.closeToolbars();
    };
    window.addEventListener('pointerdown', onPointerDown, true);
    window.document.addEventListener('scroll', onScroll, true);
    window.addEventListener('wheel', onWheel, { capture: true, passive: true });
    window.document.addEventListener('keydown', onKeyDown);
    return () => {
      window.removeEventListener('pointerdown', onPointerDown, true);
      window.document.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('wheel', onWheel, true);
      window.document.removeEventListener('keydown', onKeyDown);
    };
  }, [page, actions, placement]);
}
