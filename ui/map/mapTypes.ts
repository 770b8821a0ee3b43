// Shapes that the map shares with the application component.
import type { MapNode } from '../store/types';

export type { Point } from '../store/types';
export type { ExcerptDraft, NodeAction, ReaderJump } from '../excerpts/excerptTypes';

/** The node last cut or copied. */
export interface PasteSource {
  sourceId: string;
  cut: boolean;
}

/** `true` for an ordinary edit. */
export type HistoryMode = true | 'undo' | 'redo';

export type NodeListTransform = (nodes: MapNode[]) => MapNode[];
