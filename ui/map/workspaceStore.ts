// The open book's map state in one plain object: components subscribe to it,
// the workspace commands change it.
import { createStateStore, type StateStore } from '../core/stateStore';
import type { MapNode } from '../store/types';
import type { HistoryEntry } from './editHistory';
import type { PasteSource, Point, ReaderJump } from './mapTypes';

/** The map of the open book; the book itself is the session's (the environment's `openBook`). */
export interface MapWorkspaceState {
  /** As last committed, with layout positions. */
  nodes: MapNode[];
  selectedNodeId: string | null;
  focusNodeId: string | null;
  pasteSource: PasteSource | null;
  readerJump: ReaderJump | null;
  paletteNodeId: string | null;
  paletteAnchor: Point | null;
  menuNodeId: string | null;
  noteNodeId: string | null;
  noteText: string;
  undoStack: HistoryEntry[];
  redoStack: HistoryEntry[];
  historyBusy: boolean;
}

export const initialWorkspaceState: MapWorkspaceState = {
  nodes: [],
  selectedNodeId: null,
  focusNodeId: null,
  pasteSource: null,
  readerJump: null,
  paletteNodeId: null,
  paletteAnchor: null,
  menuNodeId: null,
  noteNodeId: null,
  noteText: '',
  undoStack: [],
  redoStack: [],
  historyBusy: false,
};

export type WorkspaceStore = StateStore<MapWorkspaceState>;

export function createWorkspaceStore(initial: MapWorkspaceState = initialWorkspaceState): WorkspaceStore {
  return createStateStore(initial);
}
