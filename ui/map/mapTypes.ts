// Shapes that the map shares with the readers and the application component.
import type { HighlightStyle, Locator, MapNode } from '../store/types';

export type { Point } from '../store/types';

/** A request to show a locator in the open reader. */
export interface ReaderJump {
  locator: Locator;
  /** Time of the request; makes repeated jumps to one locator distinct. */
  nonce: number;
}

/** What a reader hands over for a new excerpt. */
export interface ExcerptDraft {
  quote: string;
  image?: string;
  locator: Locator;
  color: string;
  highlightStyle?: HighlightStyle;
  title?: string;
  note?: string;
}

export type NodeAction = 'edit' | 'color' | 'tag' | 'note' | 'cut' | 'copy' | 'paste' | 'delete' | 'correct' | 'focus';

/** The node last cut or copied. */
export interface PasteSource {
  sourceId: string;
  cut: boolean;
}

/** `true` for an ordinary edit. */
export type HistoryMode = true | 'undo' | 'redo';

export type NodeListTransform = (nodes: MapNode[]) => MapNode[];
