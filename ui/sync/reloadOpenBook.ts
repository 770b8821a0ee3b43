// The open book and its cards as the store holds them after a sync, for the
// map to show: only when the reader has not moved on and the store holds none
// of the book's changes unsent.
import type { Book, StoredNode, SyncRecord } from '../store/types';
import { isTooLargeToSync } from './pushRecords';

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
  const records = await readRecords();
  // A change too large to sync stays pending for good: it holds back no refresh.
  const unsent = (record: SyncRecord) => record.bookId === bookId && record.pending && !isTooLargeToSync(record);
  if (!isCurrent() || records.some(unsent)) return null;
  return { book, nodes };
}
