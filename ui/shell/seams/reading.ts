// Seam of the reading workspace: the readers, the map canvas, the map edits,
// import and export. The application component is written against these
// names; the workspace's own modules fill them in. Until then every operation
// is "not available yet": it does nothing and gives the neutral answer, and
// every component renders nothing.

import type { ReactElement } from 'react';
import type { Book, HighlightStyle, Locator, MapNode, Point } from '../../store/types';
import type { CloudSyncClient } from './accounts';

export interface ReaderJump {
  locator: Locator;
  /** Time of the request; makes repeated jumps to one locator distinct. */
  nonce: number;
}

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

export interface EditQueue {
  /** Settles when the last queued edit has been written; fails when that edit failed. */
  flush(): Promise<unknown>;
}

export const acceptedFileTypes = ['.pdf', '.epub', '.tervalon', '.marginpkg'].join(',');

// ---- Components ----

export interface ReaderViewProps {
  book: Book;
  openedAt: number | null;
  nodes: MapNode[];
  jump: ReaderJump | null;
  onQuote: (draft: ExcerptDraft) => void;
  onUpdateNote: (nodeId: string, title: string, note: string) => void;
  onUpdateNode: (nodeId: string, fields: Partial<MapNode>) => void;
  onNodeAction: (action: NodeAction, node: MapNode, value?: unknown) => void;
  onPosition: (position: string, progress: number | null) => void;
}

export interface MapCanvasProps {
  nodes: MapNode[];
  active: boolean;
  selectedId: string | null;
  focusId: string | null;
  onSelect: (node: MapNode) => void;
  onMenu: (node: MapNode) => void;
  onAction: (action: NodeAction, node: MapNode, value?: unknown) => void;
  onToggle: (node: MapNode) => void;
  onDrop: (nodeId: string, position: Point, targetId: string | null) => void;
  onDetach: (nodeId: string) => void;
}

export interface NoteDialogProps {
  node: MapNode;
  text: string;
  onText: (text: string) => void;
  onSave: () => void;
  onClose: () => void;
}

export interface NodeMenuDialogProps {
  node: MapNode;
  nodes: MapNode[];
  moveTargets: MapNode[];
  mainRootId: string | null;
  pasteSource: PasteSource | null;
  commands: WorkspaceCommands;
  onFocus: (node: MapNode) => void;
  onClose: () => void;
}

export interface PaletteDialogProps {
  node: MapNode;
  anchor: Point | null;
  onColor: (color: string) => void;
  onStyle: (style: HighlightStyle) => void;
  onClose: () => void;
}

export function ReaderView(_props: ReaderViewProps): ReactElement | null {
  return null;
}

export function MapCanvas(_props: MapCanvasProps): ReactElement | null {
  return null;
}

export function NoteDialog(_props: NoteDialogProps): ReactElement | null {
  return null;
}

export function NodeMenuDialog(_props: NodeMenuDialogProps): ReactElement | null {
  return null;
}

export function PaletteDialog(_props: PaletteDialogProps): ReactElement | null {
  return null;
}

// ---- What the workspace operations may read and change of the App ----

/** Counters that drop late results; kept outside the render state. */
export interface AppCounters {
  sessionGeneration: number;
  openGeneration: number;
  editCounter: number;
  downloadGeneration: number;
}

export interface EditHistory {
  undoStack: MapNode[][];
  redoStack: MapNode[][];
  historyBusy: boolean;
}

/** The workspace fields of the App's state that the operations set. */
export interface WorkspaceState {
  currentBook: Book | null;
  openRequest: { id: string; started: number } | null;
  nodes: MapNode[];
  selectedNodeId: string | null;
  focusNodeId: string | null;
  pasteSource: PasteSource | null;
  readerJump: ReaderJump | null;
  mobileTab: 'reader' | 'map';
  paletteNodeId: string | null;
  paletteAnchor: Point | null;
  menuNodeId: string | null;
  noteNodeId: string | null;
  noteText: string;
  importing: boolean;
}

export interface WorkspaceHost {
  /** The App's state as of the latest render. */
  state(): WorkspaceState & { ready: boolean; userId: string | null; token: string | null; bookList: Book[] };
  update(patch: Partial<WorkspaceState>): void;
  setBookList(change: (books: Book[]) => Book[]): void;
  counters: AppCounters;
  history: EditHistory;
  /** Re-renders so the undo and redo buttons follow the stacks. */
  redrawHistory(): void;
  workspaceKey(): string;
  editQueue(): EditQueue;
  syncClient(): CloudSyncClient | null;
  fileInput(): HTMLInputElement | null;
  resetWorkspace(): void;
  showNotice(text: string): void;
  showError(error: unknown): void;
  setSyncStatus(status: 'local' | 'syncing' | 'synced' | 'failed'): void;
}

export interface WorkspaceCommands {
  openBook(bookId: string): Promise<void>;
  importDocument(fileName: string, source: ArrayBuffer | string): Promise<void>;
  pickAndImport(): Promise<void>;
  applyEdit(transform: NodeListTransform, mode?: HistoryMode, event?: string): Promise<boolean>;
  undoEdit(): Promise<void>;
  redoEdit(): Promise<void>;
  addTopic(): Promise<void>;
  addExcerpt(draft: ExcerptDraft): Promise<void>;
  updateNode(nodeId: string, fields: Partial<MapNode>): Promise<boolean>;
  handleNodeAction(action: NodeAction, node: MapNode, value?: unknown): Promise<void>;
  dropNode(nodeId: string, position: Point, targetId: string | null): Promise<void>;
  detachNode(nodeId: string): Promise<void>;
  exportBook(book: Book): Promise<void>;
  saveReadingPosition(position: string, progress: number | null): Promise<void>;
  recordColorUse(color: string): void;
}

async function notAvailable(): Promise<void> {}

export function createWorkspaceCommands(_host: WorkspaceHost): WorkspaceCommands {
  return {
    openBook: notAvailable,
    importDocument: notAvailable,
    pickAndImport: notAvailable,
    applyEdit: async () => false,
    undoEdit: notAvailable,
    redoEdit: notAvailable,
    addTopic: notAvailable,
    addExcerpt: notAvailable,
    updateNode: async () => false,
    handleNodeAction: notAvailable,
    dropNode: notAvailable,
    detachNode: notAvailable,
    exportBook: notAvailable,
    saveReadingPosition: notAvailable,
    recordColorUse: () => {},
  };
}

/** The open book's edit queue for one (book, user) pair. */
export function createBookEditQueue(_host: WorkspaceHost, _bookId: string | null, _userId: string | null): EditQueue {
  return { flush: () => Promise.resolve() };
}

export function listMoveTargets(_nodes: MapNode[], _nodeId: string): MapNode[] {
  return [];
}
