// What the reader does on a drawn page that makes or reopens excerpts: a
// settled text selection opens the colours, a selection or a tap on an
// existing excerpt opens that excerpt's toolbar, and a dragged rectangle is
// captured as a picture. One page holds at most one of the selection
// toolbar, the region with its toolbar, and the existing-excerpt toolbar.
import { useEffect, useMemo, useRef, useState, type MutableRefObject, type ReactNode, type RefObject } from 'react';
import type { ExcerptDraft } from '../../map/mapTypes';
import { translate } from '../../l10n';
import type { MapNode, PdfLocator } from '../../store/types';
import { DictionaryPanel } from '../common/DictionaryPanel';
import { draftFromNode } from '../common/draftFromNode';
import { ExcerptToolbar } from '../common/ExcerptToolbar';
import { NoteEditor } from '../common/NoteEditor';
import { RegionToolbar } from '../common/RegionToolbar';
import { saveNote } from '../common/saveNote';
import type { FractionRect, NoteDraft, ReaderProps, RegionDraft, SelectionAnchor, ToolbarSelection } from '../common/readerTypes';
import { SelectionToolbar } from '../common/SelectionToolbar';
import { captureRegion } from './captureRegion';
import { clearTextSelection, readSelection, selectText } from './pageSelection';
import { dragRect, pageFraction, regionAnchor, type Fraction } from './regionGeometry';
import { excerptAtPoint, excerptOverlapping, pointAnchor, selectionLocator } from './selectionGeometry';
import { textPointNear, wordBounds, type TextPoint } from './textPoints';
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

interface SelectionDraft {
  quote: string;
  locator: PdfLocator;
  anchor: SelectionAnchor;
}

type Toolbar = { kind: 'selection'; draft: SelectionDraft } | { kind: 'excerpt'; nodeId: string; anchor: SelectionAnchor } | null;

interface Point {
  x: number;
  y: number;
}

/** What the page's gestures and keys may do; every call reads the latest state. */
export interface PageExcerptActions {
  settle(point?: Point): void;
  textPointNear(x: number, y: number): TextPoint | null;
  pickWordAt(x: number, y: number): TextPoint | null;
  startRegionDrag(x: number, y: number): boolean;
  updateRegionDrag(x: number, y: number, final: boolean): void;
  /** The drag's start as a point on the screen, while one is under way. */
  dragOrigin(): Point | null;
  showRegion(rect: FractionRect | null): void;
  region(): FractionRect | null;
  dropRegion(): void;
  closeToolbars(): void;
  /** The toolbars and the dictionary panel. */
  closePanels(): void;
  closeAll(): void;
  swipe(step: 1 | -1): void;
  pageBox(): DOMRect | null;
  rendered(): boolean;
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
  const [region, setRegionState] = useState<RegionDraft | null>(null);
  const [dragging, setDraggingState] = useState(false);
  const [dictionary, setDictionary] = useState<ToolbarSelection | null>(null);
  const [note, setNote] = useState<NoteDraft | null>(null);
  // Mirrors for listeners, which run between renders.
  const regionNow = useRef<RegionDraft | null>(null);
  const dragStart = useRef<Fraction | null>(null);

  const actions = useMemo<PageExcerptActions>(() => {
    const setRegion = (next: RegionDraft | null) => {
      regionNow.current = next;
      setRegionState(next);
    };
    const setDrag = (start: Fraction | null) => {
      dragStart.current = start;
      setDraggingState(start !== null);
    };
    const pageBox = () => latest.current.page?.getBoundingClientRect() ?? null;
    const openExcerpt = (node: MapNode, anchor: SelectionAnchor) => setToolbarState({ kind: 'excerpt', nodeId: node.id, anchor });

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
          setToolbarState(hit ? { kind: 'excerpt', nodeId: hit.id, anchor: pointAnchor(point) } : null);
          return;
        }
        const settled = readSelection(layer);
        if (!settled) return;
        const hit = excerptOverlapping(now.nodes, now.pageNumber, settled.rects);
        if (hit) {
          openExcerpt(hit, settled.anchor);
          return;
        }
        setToolbarState({
          kind: 'selection',
          draft: { quote: settled.quote, locator: selectionLocator(now.pageNumber, settled.rects), anchor: settled.anchor },
        });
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
        setToolbarState(null);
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
        setRegion({ rect, anchor: regionAnchor(rect, box) });
        if (final) setDrag(null);
      },
      dragOrigin() {
        const start = dragStart.current;
        const box = pageBox();
        return start && box ? { x: box.left + start.x * box.width, y: box.top + start.y * box.height } : null;
      },
      showRegion(rect) {
        const box = pageBox();
        setDrag(null);
        setToolbarState(null);
        setRegion(rect && box ? { rect, anchor: regionAnchor(rect, box) } : null);
      },
      region: () => regionNow.current?.rect ?? null,
      dropRegion() {
        setDrag(null);
        setRegion(null);
      },
      closeToolbars() {
        setToolbarState(null);
      },
      closePanels() {
        setToolbarState(null);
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
  }, []);

  // A new page, or a page drawn again, starts with nothing open.
  const { pageNumber, rendered } = options;
  useEffect(() => {
    actions.closeAll();
    setNote(null);
  }, [actions, pageNumber]);
  useEffect(() => {
    if (!rendered) actions.closeAll();
  }, [actions, rendered]);

  usePageGestures(options, actions);
  const pageProps = regionKeyProps(options.page, actions);

  const capture = (color: string) => {
    const now = latest.current;
    const canvas = now.canvas.current;
    const current = regionNow.current;
    if (!canvas || !current) return;
    const image = captureRegion(canvas, current.rect);
    actions.dropRegion();
    if (!image) return;
    now.onQuote({
      quote: '',
      image,
      locator: { kind: 'pdf', page: now.pageNumber, rects: [{ ...current.rect }] },
      color,
      title: translate('app.d7192bd9de34', { p0: now.pageNumber }),
    });
  };

  const addExcerpt = (draft: ExcerptDraft) => latest.current.onQuote(draft);
  const target = toolbar?.kind === 'excerpt' ? options.nodes.find((node) => node.id === toolbar.nodeId) : undefined;

  const overlays = (
    <>
      {toolbar?.kind === 'selection' && (
        <SelectionToolbar
          selection={toolbar.draft}
          onColor={(color) => {
            addExcerpt({ quote: toolbar.draft.quote, locator: toolbar.draft.locator, color });
            setToolbarState(null);
            clearTextSelection();
          }}
          onNote={() => {
            setNote({ quote: toolbar.draft.quote, locator: toolbar.draft.locator });
            setToolbarState(null);
          }}
          onDictionary={() => {
            setDictionary({ quote: toolbar.draft.quote, anchor: toolbar.draft.anchor });
            setToolbarState(null);
          }}
        />
      )}
      {toolbar?.kind === 'excerpt' && target && (
        <ExcerptToolbar
          selection={{ quote: target.quote ?? '', anchor: toolbar.anchor }}
          node={target}
          onColor={(color) => {
            latest.current.onUpdateNode(target.id, { color });
            setToolbarState(null);
            clearTextSelection();
          }}
          onNote={() => {
            if (target.locator) setNote({ quote: target.quote ?? '', locator: target.locator, node: target });
            setToolbarState(null);
          }}
          onAction={(action, value) => {
            setToolbarState(null);
            latest.current.onNodeAction(action, target, value);
          }}
          onDictionary={() => {
            setDictionary({ quote: target.quote ?? '', anchor: toolbar.anchor });
            setToolbarState(null);
          }}
          onRepeat={() => {
            const draft = draftFromNode(target);
            setToolbarState(null);
            if (draft) addExcerpt(draft);
          }}
        />
      )}
      {region && !dragging && <RegionToolbar anchor={region.anchor} onColor={capture} onCancel={actions.dropRegion} />}
      {dictionary && <DictionaryPanel selection={dictionary} onClose={() => setDictionary(null)} />}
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

  return { region: region?.rect ?? null, pageProps, overlays };
}
