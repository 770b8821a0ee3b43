// The open book and its cards as the store holds them after a sync, for the
// map to show: only when the reader has not moved on and the store holds none
// of the book's changes unsent.
import type { Book, StoredNode, SyncRecord } from '../store/types';
import { heldBackReason, readLeftOutVersions } from './heldBack';

export interface ReloadSources {
  bookId: string;
  isCurrent(): boolean;
  readBook(id: string): Promise<Book | undefined>;
  readNodes(bookId: string): Promise<StoredNode[]>;
  readRecords(): Promise<SyncRecord[]>;
}

export interface ReloadedBook {
  /** Null when the book is gone from the library. */
  book: Book | null;
  nodes: StoredNode[];
}

export async function reloadOpenBook({ bookId, isCurrent, readBook, readNodes, readRecords }: ReloadSources): Promise<ReloadedBook | null> {
  if (!isCurrent()) return null;
  const book = (await readBook(bookId)) ?? null;
  if (!isCurrent()) return null;
  const nodes = book ? await readNodes(bookId) : [];
  if (!isCurrent()) return null;
  const pending = (await readRecords()).filter((record) => record.bookId === bookId && record.pending);
  if (!isCurrent()) return null;
  if (pending.length > 0) {
    // A change held back here stays pending until it may go: it holds back no refresh.
    const leftOut = await readLeftOutVersions();
    if (!isCurrent() || pending.some((record) => heldBackReason(record, leftOut) === null)) return null;
  }
  return { book, nodes };
}
