// The interface's one road to the local library: the native store inside the
// host, its IndexedDB twin in a plain browser, both one `LibraryStore`. Here
// what every write shares: counting it, noting it for synchronisation and
// cleaning what it stores.
import { isNativeHost } from '../host/platform';
import * as browser from './browserStore';
import { hostStore } from './hostStore';
import { noteOwnerChange, noteWrite } from './libraryChanges';
import { nodeForStorage, recordForStorage } from './sanitise';
import type { StoredContent } from './storedContent';
import type { BatchStep, Book, BookItemIds, BookSummary, LibraryChange, LibraryStore, MapNode, StoredNode, SyncRecord } from './types';

export { readStoredSession, writeStoredSession } from './hostStore';

const browserStore: LibraryStore = browser;

/**
 * The back-end of this page. The page never moves between host and browser,
 * but a test does, so the one choice reads the platform again at each call.
 */
function store(): LibraryStore {
  return isNativeHost() ? hostStore : browserStore;
}

// Writes that touch map nodes, counted per book, once when each starts and
// once when it ends: the edit queue may reuse the list it last wrote only while
// the count it saw after its own write holds, so a write by synchronisation,
// an import or another page of the same library is never overwritten.
const nodeWrites = new Map<string, number>();
let everyBook = 0;
let otherPages: BroadcastChannel | null | undefined;

function pagesChannel(): BroadcastChannel | null {
  if (otherPages !== undefined) return otherPages;
  // Only a plain browser shares its library with other pages.
  if (isNativeHost() || typeof BroadcastChannel !== 'function') return (otherPages = null);
  otherPages = new BroadcastChannel('tervalon-node-writes');
  (otherPages as unknown as { unref?: () => void }).unref?.();
  otherPages.onmessage = (event: MessageEvent<string[] | null>) => countWrite(event.data, false);
  return otherPages;
}

/** `bookIds` null: any book. */
function countWrite(bookIds: readonly string[] | null, tellOthers = true): void {
  if (bookIds === null) everyBook += 1;
  else for (const id of new Set(bookIds)) nodeWrites.set(id, (nodeWrites.get(id) ?? 0) + 1);
  if (tellOthers) pagesChannel()?.postMessage(bookIds === null ? null : [...bookIds]);
}

async function counted<T>(bookIds: readonly string[] | null, write: () => Promise<T>): Promise<T> {
  if (bookIds !== null && bookIds.length === 0) return write();
  countWrite(bookIds);
  try {
    return await write();
  } finally {
    countWrite(bookIds);
  }
}

/** Changes whenever a write that touches the book's nodes starts or ends. */
export function nodeWriteCount(bookId: string): number {
  pagesChannel();
  return everyBook + (nodeWrites.get(bookId) ?? 0);
}

/** The books whose nodes a commit touches; null when that cannot be told. */
function booksTouched(
  nodes: readonly (MapNode | StoredNode)[],
  removedIds: readonly string[],
  records: readonly SyncRecord[],
  remoteGuard?: SyncRecord,
): string[] | null {
  const books = nodes.map((node) => node.bookId);
  for (const record of [...records, ...(remoteGuard ? [remoteGuard] : [])]) {
    if (record.type === 'node') books.push(record.bookId);
  }
  // Removed ids name no book: without a node record naming it, any book may have lost a node.
  if (removedIds.length > 0 && books.length === 0) return null;
  return books;
}

export function listBooks(): Promise<Book[]> {
  return store().listBooks();
}

/** The books, newest first, without their content; `hasContent` tells whether this device holds it. */
export function listBookSummaries(): Promise<BookSummary[]> {
  return store().listBookSummaries();
}

/** Every node of the library in one read, as `listNodes` gives each book's. */
export function listAllNodes(): Promise<StoredNode[]> {
  return store().listAllNodes();
}

/** The books (those of `bookIds` that exist, or all) with the ids of their nodes, nothing else of either. */
export function listItemIds(bookIds?: readonly string[]): Promise<BookItemIds[]> {
  return store().listItemIds(bookIds);
}

export function getBook(id: string): Promise<Book | undefined> {
  return store().getBook(id);
}

/**
 * The book's record with its content left unread, as a listing gives it
 * (`hasContent`): the host's records carry none of it anyway.
 */
export async function getBookRecord(id: string): Promise<Book | undefined> {
  return isNativeHost() ? hostStore.getBook(id) : browser.getBookRecord(id);
}

/** The content the browser's store holds for the book, unread; none in the host, whose books lie in files. */
export async function storedContentOf(id: string): Promise<StoredContent | undefined> {
  return isNativeHost() ? undefined : browser.storedContentOf(id);
}

export function listNodes(bookId: string): Promise<StoredNode[]> {
  return store().listNodes(bookId);
}

export function listSyncRecords(): Promise<SyncRecord[]> {
  return store().listSyncRecords();
}

export async function commitChanges(change: LibraryChange): Promise<void> {
  const { nodes = [], removedIds = [], records = [], book } = change;
  return counted(booksTouched(nodes, removedIds, records, change.remoteGuard), async () => {
    noteWrite([book?.id, ...nodes.map((node) => node.bookId), ...records.map((record) => record.bookId)]);
    await store().commitChanges({ ...change, nodes: nodes.map(nodeForStorage), removedIds, records: records.map(recordForStorage) });
  });
}

export async function deleteBookAndNodes(
  bookId: string,
  tombstone?: SyncRecord,
  expectedOwner?: string | null,
): Promise<void> {
  await counted([bookId], async () => {
    noteWrite([bookId]);
    await store().deleteBookAndNodes(bookId, tombstone, expectedOwner);
  });
}

export function attachBookFile(
  expected: Book,
  bytes: ArrayBuffer,
  filePath?: string | null,
  expectedOwner?: string | null,
): Promise<Book> {
  noteWrite([expected.id]);
  return store().attachBookFile(expected, bytes, filePath, expectedOwner);
}

/** Runs a change of the library's binding; a sync reads the owner afresh once it began and again once it ended. */
async function changingOwner(change: () => Promise<void>): Promise<void> {
  noteOwnerChange();
  try {
    await change();
  } finally {
    noteOwnerChange();
  }
}

export function clearLibrary(expectedOwner?: string | null): Promise<void> {
  return counted(null, () =>
    changingOwner(async () => {
      await store().clearLibrary(expectedOwner);
    }),
  );
}

export function bindLibrary(userId: string): Promise<void> {
  return changingOwner(async () => {
    await store().bindLibrary(userId);
  });
}

/** The books whose nodes a batch touches; null when that cannot be told. */
function batchBooks(steps: readonly BatchStep[]): string[] | null {
  const books: string[] = [];
  for (const step of steps) {
    if ('deleteBook' in step) {
      books.push(step.deleteBook);
      continue;
    }
    const touched = booksTouched(step.nodes, step.removedIds, step.records, step.remoteGuard);
    if (touched === null) return null;
    books.push(...touched);
  }
  return books;
}

/**
 * The synchronisation's writes: several commits and book deletions in one
 * transaction behind one owner check, each step as `commitChanges` or
 * `deleteBookAndNodes` would do it alone, all of them or none. Every step
 * carries the sync records of what it writes, so nothing here needs seeding.
 * Resolves with whether each step wrote: a remote guard may skip a commit.
 */
export async function commitBatch(steps: readonly BatchStep[], expectedOwner?: string | null): Promise<boolean[]> {
  if (steps.length === 0) return [];
  return counted(batchBooks(steps), async () => {
    const sanitised = steps.map((step) =>
      'deleteBook' in step
        ? step
        : { ...step, nodes: step.nodes.map(nodeForStorage), records: step.records.map(recordForStorage) },
    );
    return store().commitBatch(sanitised, expectedOwner);
  });
}

/** A value synchronisation keeps beside the library (in its `meta` rows), or null. */
export function readSyncNote(key: string): Promise<unknown> {
  return store().readSyncNote(key);
}

/** Keeps a value beside the library under the key; null takes it away. `clearLibrary` takes it away too. */
export function writeSyncNote(key: string, value: unknown): Promise<void> {
  return store().writeSyncNote(key, value);
}

export function readLibraryOwner(): Promise<string | null> {
  return store().readLibraryOwner();
}

/** The ids of the books whose import began and has not completed: no listing shows them. */
export function listUnfinishedBooks(): Promise<string[]> {
  return store().listUnfinishedBooks();
}

/** Takes an unfinished book away with all it stored; resolves with its file, which the caller removes. */
export function discardUnfinishedBook(bookId: string): Promise<string | null> {
  return counted([bookId], async () => {
    noteWrite([bookId]);
    return store().discardUnfinishedBook(bookId);
  });
}
