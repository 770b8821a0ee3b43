// Shapes that the map and the readers both speak: what a reader hands over
// for a new excerpt, what the map asks a reader to show, and the actions on a node.
import type { HighlightStyle, Locator } from '../store/types';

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
