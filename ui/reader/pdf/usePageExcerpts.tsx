// What the reader does on a drawn page that makes or reopens excerpts: a
// settled text selection opens the colours, a selection or a tap on an
// existing excerpt opens that excerpt's toolbar, and a dragged rectangle is
// captured as a picture. One page holds at most one of the selection
// toolbar, the region with its toolbar, and the existing-excerpt toolbar.
import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject, type ReactNode, type RefObject } from 'react';
import type { ExcerptDraft } from '../../excerpts/excerptTypes';
import { translate } from '../../l10n';
import type { MapNode, PdfLocator } from '../../store/types';
import { DictionaryPanel } from '../common/DictionaryPanel';
import { draftFromNode } from '../common/draftFromNode';
import { ExcerptToolbar } from '../common/ExcerptToolbar';
import { NoteEditor } from '../common/NoteEditor';
import { RegionToolbar } from '../common/RegionToolbar';
import { saveNote } from '../common/saveNote';
import type { FractionRect, NoteDraft, ReaderProps, SelectionAnchor } from '../common/readerTypes';
import { SelectionToolbar } from '../common/SelectionToolbar';
import { captureRegion } from './captureRegion';
import { clearTextSelection, readSelection, selectText } from './pageSelection';
import {
  anchorInPage,
  anchorOnScreen,
  dragRect,
  pageFraction,
  regionAnchor,
  type Fraction,
  type PageAnchor,
} from './regionGeometry';
import { excerptAtPoint, excerptOverlapping, pointAnchor, selectionLocator } from './selectionGeometry';
import type { PageExcerptActions } from './pageExcerptActions';
import { textPointNear, wordBounds } from './textPoints';
import { usePageBox } from './usePageBox';
import { usePageGestures } from './usePageGestures';
import { regionKeyProps, type RegionKeyProps } from './regionKeys';

export type PageExcerptCallbacks = Pick<ReaderProps, 'onQuote' | 'onUpdateNote' | 'onUpdateNode' | 'onNodeAction'>;

export interface PageExcerptOptions extends PageExcerptCallbacks {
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

// Anchors are kept as fractions of the page: a page drawn again at another
// size, or moved, carries what floats over it along.
interface SelectionDraft {
  quote: string;
  locator: PdfLocator;
  anchor: PageAnchor;
}

type Toolbar = { kind: 'selection'; draft: SelectionDraft } | { kind: 'excerpt'; nodeId: string; anchor: PageAnchor } | null;

interface DictionaryTarget {
  quote: string;
  anchor: PageAnchor;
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
  const latest = useRef(options);
  latest.current = options;
  const [toolbar, setToolbarState] = useState<Toolbar>(null);
  const [region, setRegionState] = useState<FractionRect | null>(null);
  const [dragging, setDraggingState] = useState(false);
  const [dictionary, setDictionary] = useState<DictionaryTarget | null>(null);
  const [note, setNote] = useState<NoteDraft | null>(null);
  // Mirrors for listeners, which run between renders.
  const regionNow = useRef<FractionRect | null>(null);
  const dragStart = useRef<Fraction | null>(null);
  const toolbarNow = useRef<Toolbar>(null);
  // Every page of the list closes its toolbars on every scroll frame: one with none open does nothing.
  const setToolbar = useCallback((next: Toolbar) => {
    if (next === null && toolbarNow.current === null) return;
    toolbarNow.current = next;
    setToolbarState(next);
  }, []);

  const actions = useMemo<PageExcerptActions>(() => {
    const setRegion = (next: FractionRect | null) => {
      regionNow.current = next;
      setRegionState(next);
    };
    const setDrag = (start: Fraction | null) => {
      dragStart.current = start;
      setDraggingState(start !== null);
    };
    const pageBox = () => latest.current.page?.getBoundingClientRect() ?? null;
    const onPage = (anchor: SelectionAnchor): PageAnchor | null => {
      const box = pageBox();
      return box && box.width > 0 && box.height > 0 ? anchorInPage(anchor, box) : null;
    };
    const openExcerpt = (node: MapNode, anchor: SelectionAnchor) => {
      const kept = onPage(anchor);
      setToolbar(kept && { kind: 'excerpt', nodeId: node.id, anchor: kept });
    };

    const self: PageExcerptActions = {
      settle(point) {
        const now = latest.current;
        const layer = now.textLayer.current;
        if (dragStart.current || regionNow.current || !now.rendered || !layer) return;
        const selection = window.getSelection();
        if (!selection || selection.isCollapsed || selection.rangeCount === 0) {
          if (!point) return;
          const box = layer.getBoundingClientRect();
          if (box.width <= 0 || box.height <= 0) return;
          const hit = excerptAtPoint(now.nodes, now.pageNumber, (point.x - box.left) / box.width, (point.y - box.top) / box.height);
          if (hit) openExcerpt(hit, pointAnchor(point));
          else setToolbar(null);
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
        setToolbar(
          anchor && {
            kind: 'selection',
            draft: { quote: settled.quote, locator: selectionLocator(now.pageNumber, settled.rects), anchor },
          },
        );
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
        setRegion(null);
        setToolbar(null);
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
          setRegion(null);
          self.settle({ x, y });
          return;
        }
        setRegion(rect);
        if (final) setDrag(null);
      },
      dragOrigin() {
        const start = dragStart.current;
        const box = pageBox();
        return start && box ? { x: box.left + start.x * box.width, y: box.top + start.y * box.height } : null;
      },
      showRegion(rect) {
        setDrag(null);
        setToolbar(null);
        setRegion(rect);
      },
      region: () => regionNow.current,
      dropRegion() {
        if (!dragStart.current && !regionNow.current) return;
        setDrag(null);
        setRegion(null);
      },
      closeToolbars() {
        setToolbar(null);
      },
      closePanels() {
        setToolbar(null);
        setDictionary(null);
      },
      closeAll() {
        self.dropRegion();
        self.closePanels();
      },
      swipe(step) {
        setDrag(null);
        setRegion(null);
        latest.current.onSwipe?.(step);
      },
      pageBox,
      rendered: () => latest.current.rendered,
    };
    return self;
  }, [setToolbar]);

  // A new page starts with nothing open. The same page drawn again keeps
  // what is open, re-placed over its new size.
  const { pageNumber, rendered } = options;
  useEffect(() => {
    actions.closeAll();
    setNote(null);
  }, [actions, pageNumber]);
  const box = usePageBox(options.page, toolbar !== null || region !== null || dictionary !== null, rendered);

  usePageGestures(options, actions);
  const pageProps = regionKeyProps(options.page, actions);

  const capture = (color: string) => {
    const now = latest.current;
    const canvas = now.canvas.current;
    const current = regionNow.current;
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

  const addExcerpt = (draft: ExcerptDraft) => latest.current.onQuote(draft);
  const target = toolbar?.kind === 'excerpt' ? options.nodes.find((node) => node.id === toolbar.nodeId) : undefined;

  const overlays = (
    <>
      {box && toolbar?.kind === 'selection' && (
        <SelectionToolbar
          selection={{ quote: toolbar.draft.quote, anchor: anchorOnScreen(toolbar.draft.anchor, box) }}
          onColor={(color) => {
            addExcerpt({ quote: toolbar.draft.quote, locator: toolbar.draft.locator, color });
            setToolbar(null);
            clearTextSelection();
          }}
          onNote={() => {
            setNote({ quote: toolbar.draft.quote, locator: toolbar.draft.locator });
            setToolbar(null);
          }}
          onDictionary={() => {
            setDictionary({ quote: toolbar.draft.quote, anchor: toolbar.draft.anchor });
            setToolbar(null);
          }}
        />
      )}
      {box && toolbar?.kind === 'excerpt' && target && (
        <ExcerptToolbar
          selection={{ quote: target.quote ?? '', anchor: anchorOnScreen(toolbar.anchor, box) }}
          node={target}
          onColor={(color) => {
            latest.current.onUpdateNode(target.id, { color });
            setToolbar(null);
            clearTextSelection();
          }}
          onNote={() => {
            if (target.locator) setNote({ quote: target.quote ?? '', locator: target.locator, node: target });
            setToolbar(null);
          }}
          onAction={(action, value) => {
            setToolbar(null);
            latest.current.onNodeAction(action, target, value);
          }}
          onDictionary={() => {
            setDictionary({ quote: target.quote ?? '', anchor: toolbar.anchor });
            setToolbar(null);
          }}
          onRepeat={() => {
            const draft = draftFromNode(target);
            setToolbar(null);
            if (draft) addExcerpt(draft);
          }}
        />
      )}
      {box && region && !dragging && (
        <RegionToolbar anchor={regionAnchor(region, box)} onColor={capture} onCancel={actions.dropRegion} />
      )}
      {box && dictionary && (
        <DictionaryPanel
          selection={{ quote: dictionary.quote, anchor: anchorOnScreen(dictionary.anchor, box) }}
          onClose={() => setDictionary(null)}
        />
      )}
      {note && (
        <NoteEditor
          draft={note}
          onClose={() => setNote(null)}
          onSave={(text) => {
            saveNote(note, text, latest.current.onUpdateNote, addExcerpt);
            setNote(null);
            clearTextSelection();
          }}
        />
      )}
    </>
  );

  return { region, pageProps, overlays };
}
