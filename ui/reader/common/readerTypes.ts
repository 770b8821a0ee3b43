// Shapes that both readers share with their frame, toolbars and note editor.
import type { ExcerptDraft, NodeAction, ReaderJump } from '../../excerpts/excerptTypes';
import type { ReadingSource } from '../../documents/readingSource';
import type { Book, Locator, MapNode } from '../../store/types';

/** Where a floating toolbar centres (`x`) and which box it keeps clear of, in viewport pixels. */
export interface SelectionAnchor {
  x: number;
  y: number;
  bottom: number;
}

/** A quote with whitespace runs collapsed, and where it shows. */
export interface ToolbarSelection {
  quote: string;
  anchor: SelectionAnchor;
}

/** A rectangle as fractions 0 to 1 of the reader's page box. */
export interface FractionRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface NoteDraft {
  quote: string;
  locator: Locator;
  /** The node whose note is edited; absent for a new note. */
  node?: MapNode;
}

/** What the workspace hands the reader panel. */
export interface ReaderViewProps {
  book: Book;
  /** Where the book's content is read from, found when the book was opened. */
  source: ReadingSource;
  /** Monotonic time at which the workspace began opening this book. */
  openedAt: number | null;
  nodes: MapNode[];
  jump: ReaderJump | null;
  onQuote: (draft: ExcerptDraft) => void;
  onUpdateNote: (nodeId: string, title: string, note: string) => void;
  onUpdateNode: (nodeId: string, fields: Partial<MapNode>) => void;
  onNodeAction: (action: NodeAction, node: MapNode, value?: unknown) => void;
  onPosition: (position: string, progress: number | null) => void;
}

/** What each reader receives: the workspace's props and the frame's retry. */
export interface ReaderProps extends ReaderViewProps {
  onRetry: () => void;
}

/** Where a reader's new excerpts and the edits of its existing ones go. */
export type ExcerptCallbacks = Pick<ReaderViewProps, 'onQuote' | 'onUpdateNote' | 'onUpdateNode' | 'onNodeAction'>;
