// The change log as synchronisation last read and wrote it, kept between runs
// while nothing but synchronisation writes the library: a run with nothing
// changed then reads no record from the store. Any other write (an edit, a
// binding, another tab) makes the next run read the whole log again; the
// synchronisation's own batches are followed record by record, as the store
// reports which of their steps wrote.
import { libraryChanges, type LibraryChanges } from '../store/libraryChanges';
import { buriedRecord, recordKey } from '../store/recordOrder';
import { recordForStorage } from '../store/sanitise';
import { commitBatch, listBookSummaries, listSyncRecords } from '../store/storeClient';
import type { BatchStep, BookSummary, SyncRecord } from '../store/types';

interface KeptLog {
  /** The library's count of other writes when the log was read. */
  writes: number;
  records: Map<string, SyncRecord>;
  /** The records in key order, until a batch changes them: a run with nothing changed sorts nothing. */
  inOrder: SyncRecord[] | null;
}

const kept = new WeakMap<LibraryChanges, KeptLog>();

function keptFor(changes: LibraryChanges): KeptLog | undefined {
  const log = kept.get(changes);
  return log && log.writes === changes.writes ? log : undefined;
}

/** Every record of the change log in key order, as `listSyncRecords` gives them. */
export async function readChangeLog(): Promise<SyncRecord[]> {
  const changes = libraryChanges();
  const log = keptFor(changes);
  if (log) {
    log.inOrder ??= [...log.records.keys()].sort().map((key) => log.records.get(key)!);
    return [...log.inOrder];
  }
  const writes = changes.writes;
  const records = await listSyncRecords();
  // A write that landed during the read may or may not be in it.
  if (changes.writes === writes) {
    kept.set(changes, { writes, records: new Map(records.map((r) => [recordKey(r), r])), inOrder: [...records] });
  }
  return records;
}

/** What a book deletion does to the other records of the book, as both stores do it. */
function buryBook(records: Map<string, SyncRecord>, bookId: string, tombstone: SyncRecord): void {
  records.set(`book:${bookId}`, tombstone);
  for (const [key, record] of records) {
    if (record.bookId !== bookId || record.type === 'book') continue;
    records.set(key, buriedRecord(record, tombstone));
  }
}

interface KeptBooks {
  writes: number;
  bookBatches: number;
  books: Promise<BookSummary[]>;
}

const keptBooks = new WeakMap<LibraryChanges, KeptBooks>();
// Synchronisation's own batches that write books, counted when each starts and when it ends.
const bookBatches = new WeakMap<LibraryChanges, number>();

function countBookBatch(changes: LibraryChanges): void {
  bookBatches.set(changes, (bookBatches.get(changes) ?? 0) + 1);
}

function forgetBooks(changes: LibraryChanges, books: Promise<BookSummary[]>): void {
  if (keptBooks.get(changes)?.books === books) keptBooks.delete(changes);
}

/**
 * The books without their content, as `listBookSummaries` gives them, kept
 * between runs like the change log, and let go as well when synchronisation
 * writes a book: a plain browser reads every book's content to list them.
 */
export function readBookSummaries(): Promise<BookSummary[]> {
  const changes = libraryChanges();
  const batches = bookBatches.get(changes) ?? 0;
  const held = keptBooks.get(changes);
  if (held && held.writes === changes.writes && held.bookBatches === batches) return held.books;
  const writes = changes.writes;
  const books = listBookSummaries();
  keptBooks.set(changes, { writes, bookBatches: batches, books });
  books.then(
    // A write that landed during the listing may or may not be in it.
    () => {
      if (changes.writes !== writes || (bookBatches.get(changes) ?? 0) !== batches) forgetBooks(changes, books);
    },
    () => forgetBooks(changes, books),
  );
  return books;
}

/** `commitBatch`, with the kept log following what the batch wrote. */
export async function commitSyncBatch(steps: readonly BatchStep[], owner: string): Promise<void> {
  const changes = libraryChanges();
  const writesBooks = steps.some((step) => 'deleteBook' in step || step.book !== undefined);
  if (writesBooks) countBookBatch(changes);
  let applied: boolean[];
  try {
    applied = await commitBatch(steps, owner);
  } finally {
    if (writesBooks) countBookBatch(changes);
  }
  const log = keptFor(changes);
  if (!log) return;
  if (applied.length !== steps.length) {
    kept.delete(changes);
    return;
  }
  log.inOrder = null;
  steps.forEach((step, index) => {
    if (!applied[index]) return;
    if ('deleteBook' in step) {
      if (step.tombstone) buryBook(log.records, step.deleteBook, step.tombstone);
      return;
    }
    for (const record of step.records) log.records.set(recordKey(record), recordForStorage(record));
  });
}
