// A change too large for the service stays pending on this device for good,
// and every sync run finds it again: the reader is told of each such change
// once in the page's life, by the excerpt's title and its book's, one change
// a run (the notice line holds one).
import { translate } from '../l10n';
import { recordKey } from '../store/recordOrder';
import type { SyncRecord } from '../store/types';
import { readBookSummaries } from './keptChangeLog';

export interface TooLargeRecord {
  /** The book's title. */
  book: string;
  /** The card's title (or the book's, for the book's own record). */
  excerpt: string;
}

const told = new Set<string>();

const excerptLength = 80;

function excerptOf(record: SyncRecord, bookTitle: string): string {
  const card = record.type === 'node' ? (record.data as { title?: unknown; quote?: unknown } | null) : null;
  const text = [card?.title, card?.quote].find((value) => typeof value === 'string' && value.trim() !== '') as string | undefined;
  if (!text) return bookTitle;
  const trimmed = text.trim();
  return trimmed.length > excerptLength ? `${trimmed.slice(0, excerptLength)}…` : trimmed;
}

/** Of the records left pending for their size, the first the reader has not been told of yet, now marked told. */
export async function nextTooLarge(records: readonly SyncRecord[]): Promise<TooLargeRecord | null> {
  const record = records.find((found) => !told.has(`${recordKey(found)}@${found.changeId}`));
  if (!record) return null;
  told.add(`${recordKey(record)}@${record.changeId}`);
  const book = (await readBookSummaries()).find((found) => found.id === record.bookId)?.title ?? '';
  return { book, excerpt: excerptOf(record, book) };
}

/** What the notice line says of it. */
export function tooLargeNotice(found: TooLargeRecord): string {
  return translate('sync.tooLargeStaysHere', { p0: found.excerpt, p1: found.book });
}
