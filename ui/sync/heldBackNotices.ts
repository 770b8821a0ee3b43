// A change held back from the service stays pending on this device, and
// every sync run finds it again: the reader is told of each such change once
// in the page's life, by the excerpt's title and its book's, one change a run
// (the notice line holds one).
import { translate } from '../l10n';
import { recordKey } from '../store/recordOrder';
import type { SyncRecord } from '../store/types';
import type { HeldBackReason, HeldBackRecord } from './heldBack';
import { readBookSummaries } from './keptChangeLog';

export interface TooLargeRecord {
  /** The book's title. */
  book: string;
  /** The card's title (or the book's, for the book's own record). */
  excerpt: string;
  reason: HeldBackReason;
}

const told = new Set<string>();

const excerptLength = 80;

/** The reader has been told of this change already (by another notice). */
export function toldOf(record: SyncRecord): void {
  told.add(`${recordKey(record)}@${record.changeId}`);
}

/** A card's title, or its quote, short enough for a notice; `fallback` when it has neither. */
export function excerptOf(record: SyncRecord, fallback: string): string {
  const card = record.type === 'node' ? (record.data as { title?: unknown; quote?: unknown } | null) : null;
  const text = [card?.title, card?.quote].find((value) => typeof value === 'string' && value.trim() !== '') as string | undefined;
  if (!text) return fallback;
  const trimmed = text.trim();
  return trimmed.length > excerptLength ? `${trimmed.slice(0, excerptLength)}…` : trimmed;
}

/** The title the reader knows the book by. */
export async function bookTitleOf(bookId: string): Promise<string> {
  return (await readBookSummaries()).find((found) => found.id === bookId)?.title ?? '';
}

/** Of the records held back, the first the reader has not been told of yet, now marked told. */
export async function nextTooLarge(records: readonly HeldBackRecord[]): Promise<TooLargeRecord | null> {
  const held = records.find(({ record }) => !told.has(`${recordKey(record)}@${record.changeId}`));
  if (!held) return null;
  toldOf(held.record);
  const book = await bookTitleOf(held.record.bookId);
  return { book, excerpt: excerptOf(held.record, book), reason: held.reason };
}

/** What the notice line says of it. */
export function tooLargeNotice(found: TooLargeRecord): string {
  const key = found.reason === 'tooLarge' ? 'sync.tooLargeStaysHere' : 'sync.newerLeftOutStaysHere';
  return translate(key, { p0: found.excerpt, p1: found.book });
}

/**
 * What the notice line says of each card of this device's kept beside the
 * version that replaced it; the reader is told of each once, here.
 */
export async function keptBesideNotices(cards: readonly SyncRecord[]): Promise<string[]> {
  const notices: string[] = [];
  for (const record of cards) {
    toldOf(record);
    const book = await bookTitleOf(record.bookId);
    notices.push(translate('sync.keptBeside', { p0: excerptOf(record, book), p1: book }));
  }
  return notices;
}
