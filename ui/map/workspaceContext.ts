// What the workspace commands share: the state, the counters, the edit path,
// and what they need of the application around them.
import type { Book, MapNode } from '../store/types';
import type { BookSync } from '../sync/bookSync';
import type { HistoryMode, NodeListTransform } from './mapTypes';
import type { MapWorkspaceState, WorkspaceStore } from './workspaceStore';

/** What the workspace needs of the application around it. */
export interface WorkspaceEnvironment {
  /** False until the first session refresh has settled. */
  ready(): boolean;
  userId(): string | null;
  sessionGeneration(): number;
  /** The signed-in account's sync client, or null. */
  syncClient(): BookSync | null;
  syncFailed(): void;
  showNotice(text: string): void;
  promptText(message: string, initial: string): Promise<string | null>;
  analyticsEvent(name: string): void;
  /** On phones, brings the reading panel to the front. */
  showReaderTab(): void;
  /** The book whose map is shown, as its owner holds it; null when none is open. */
  openBook(): Book | null;
  /** Hands the open book's owner a newer copy of it (its reading position saved). */
  updateOpenBook(book: Book): void;
}

export interface WorkspaceCounters {
  /** Raised by opening and closing a book; late results of an open are dropped. */
  openGeneration: number;
  /** Raised by every edit, deletion request and reading-position save. */
  editCounter: number;
}

/**
 * What an edit changes in the workspace besides the list, from the list it
 * wrote and the state before: applied with the list, in the same update.
 */
export type EditFollowUp = (next: MapNode[], state: MapWorkspaceState) => Partial<MapWorkspaceState>;

export interface WorkspaceContext {
  env: WorkspaceEnvironment;
  store: WorkspaceStore;
  counters: WorkspaceCounters;
  /** The signed-in user and the open book; any change of either drops late results. */
  workspaceKey(): string;
  applyEdit(transform: NodeListTransform, mode?: HistoryMode, event?: string, then?: EditFollowUp): Promise<boolean>;
  updateNode(nodeId: string, fields: Partial<MapNode>): Promise<boolean>;
  /** Asks the sync client for the book without waiting; a failure only marks the status. */
  syncBook(bookId: string): void;
  resetWorkspace(): void;
}

export function workspaceKeyOf(userId: string | null, bookId: string | null | undefined): string {
  return `${userId ?? '-'}:${bookId ?? '-'}`;
}
