// What floats over a reader's page while excerpts are made or reopened: one
// toolbar (a fresh selection's colours or an existing excerpt's), the region
// being drawn, the dictionary panel and the note editor. Each reader finds
// what a press or a selection hit and keeps anchors in its own terms (`A`);
// this layer keeps the state and ExcerptOverlays draws it.
import { useMemo, useRef, useState } from 'react';
import type { Locator } from '../../store/types';
import type { FractionRect, NoteDraft } from './readerTypes';

/** Never both at once: a new selection's toolbar, or the toolbar of the excerpt it reopens. */
export type FloatingToolbar<A> =
  | { kind: 'selection'; quote: string; locator: Locator; anchor: A }
  | { kind: 'excerpt'; nodeId: string; anchor: A };

export interface DictionaryTarget<A> {
  quote: string;
  anchor: A;
}

/** Every call acts on the latest state, so listeners between renders may use them. */
export interface ExcerptLayerActions<A> {
  showSelection(quote: string, locator: Locator, anchor: A): void;
  showExcerpt(nodeId: string, anchor: A): void;
  closeToolbars(): void;
  openDictionary(target: DictionaryTarget<A>): void;
  closeDictionary(): void;
  /** The toolbars and the dictionary panel. */
  closePanels(): void;
  openNote(draft: NoteDraft): void;
  closeNote(): void;
  setRegion(rect: FractionRect | null): void;
  region(): FractionRect | null;
  /** While a region is being dragged out, its colours wait. */
  setDragging(dragging: boolean): void;
}

export interface ExcerptLayer<A> {
  toolbar: FloatingToolbar<A> | null;
  region: FractionRect | null;
  dragging: boolean;
  dictionary: DictionaryTarget<A> | null;
  note: NoteDraft | null;
  actions: ExcerptLayerActions<A>;
}

export function useExcerptLayer<A>(): ExcerptLayer<A> {
  const [toolbar, setToolbar] = useState<FloatingToolbar<A> | null>(null);
  const [region, setRegionState] = useState<FractionRect | null>(null);
  const [dragging, setDragging] = useState(false);
  const [dictionary, setDictionary] = useState<DictionaryTarget<A> | null>(null);
  const [note, setNote] = useState<NoteDraft | null>(null);
  // Mirrors for listeners, which run between renders.
  const toolbarNow = useRef<FloatingToolbar<A> | null>(null);
  const regionNow = useRef<FractionRect | null>(null);

  const actions = useMemo<ExcerptLayerActions<A>>(() => {
    const showToolbar = (next: FloatingToolbar<A> | null) => {
      // A list of pages closes every page's toolbars on every scroll frame: one with none open does nothing.
      if (next === null && toolbarNow.current === null) return;
      toolbarNow.current = next;
      setToolbar(next);
    };
    return {
      showSelection: (quote, locator, anchor) => showToolbar({ kind: 'selection', quote, locator, anchor }),
      showExcerpt: (nodeId, anchor) => showToolbar({ kind: 'excerpt', nodeId, anchor }),
      closeToolbars: () => showToolbar(null),
      openDictionary: setDictionary,
      closeDictionary: () => setDictionary(null),
      closePanels() {
        showToolbar(null);
        setDictionary(null);
      },
      openNote: setNote,
      closeNote: () => setNote(null),
      setRegion(rect) {
        regionNow.current = rect;
        setRegionState(rect);
      },
      region: () => regionNow.current,
      setDragging,
    };
  }, []);

  return { toolbar, region, dragging, dictionary, note, actions };
}
