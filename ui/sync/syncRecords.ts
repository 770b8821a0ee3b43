// The record-level rules between the local change log and the service:
// seeding records for what has none, the form a record travels in, what a
// pulled record does locally, and writing it into the library.
import { bookRecordData, newRecord, positionRecordData } from '../store/changeLog';
import { libraryChanges } from '../store/libraryChanges';
import { isNewerRecord, recordKey } from '../store/recordOrder';
import { removeBookFile } from '../store/bookFiles';
import { hasLocalContent } from '../store/localContent';
import { recordForStorage } from '../store/sanitise';
import { newestFirst } from '../store/bookOrder';
import { clockNow } from '../store/serverClock';
import { getBook, listAllNodes, listBookSummaries, listItemIds, listNodes } from '../store/storeClient';
import { commitSyncBatch, readChangeLog } from './keptChangeLog';
import type { BatchStep, Book, BookRecordData, BookSummary, PositionRecordData, StoredNode, SyncRecord } from '../store/types';

export type PushedRecord = Omit<SyncRecord, 'pending'>;

/** Writes of one transaction: big enough that a library's worth takes few, small enough to stay brief. */
export const WRITES_PER_BATCH = 500;
/** Up to this many books are read one by one; more are read in one listing. */
const BOOKS_READ_ALONE = 8;

/** Reads each book's nodes: one by one for a few books, else the whole library's at once. */
async function nodeReader(bookIds: readonly string[]): Promise<(bookId: string) => Promise<StoredNode[]>> {
  if (bookIds.length <= BOOKS_READ_ALONE) return listNodes;
  const byBook = new Map<string, StoredNode[]>();
  for (const node of await listAllNodes()) {
    if (typeof node.bookId !== 'string') continue;
    const nodes = byBook.get(node.bookId);
    if (nodes) nodes.push(node);
    else byBook.set(node.bookId, [node]);
  }
  return async (bookId) => byBook.get(bookId) ?? [];
}

/** The books of these ids that exist, newest first, without their content. */
async function readBooks(ids: ReadonlySet<string>): Promise<BookSummary[]> {
  if (ids.size > BOOKS_READ_ALONE) return (await listBookSummaries()).filter((book) => ids.has(book.id));
  const found = await Promise.all([...ids].map(async (id) => summaryOf(await getBook(id))));
  // Equal stamps in the store's (ascending id) order, as a listing gives them.
  return newestFirst(found.filter((book) => book !== undefined).sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0)));
}

/**
 * Gives every book, reading position and node without a record a pending one,
 * and returns `records` (the run's snapshot, read here when not given) with
 * the new ones. Only books written since they were last seeded are looked at:
 * with nothing written since the last run, nothing is read.
 */
export async function seedMissingRecords(
  owner: string,
  bookId?: string | null,
  records?: readonly SyncRecord[],
): Promise<SyncRecord[]> {
  const known = records ? [...records] : await readChangeLog();
  const changes = libraryChanges();
  const inScope = (id: string) => !bookId || id === bookId;
  const marks = changes.unseeded === 'all' ? null : [...changes.unseeded].filter(([id]) => inScope(id));
  if (marks && marks.length === 0) return known;
  const writesAtStart = changes.writes;
  const marked = marks ? new Set(marks.map(([id]) => id)) : null;

  const keys = new Set(known.map(recordKey));
  const has = (type: SyncRecord['type'], id: string) => keys.has(`${type}:${id}`);
  // The ids tell which books may lack a record; only those are read whole.
  const items = await listItemIds(marked ? [...marked] : bookId ? [bookId] : undefined);
  const lacking = new Set(
    items
      .filter((book) => !has('book', book.id) || !has('position', book.id) || book.nodeIds.some((id) => !has('node', id)))
      .map((book) => book.id),
  );
  const books = lacking.size === 0 ? [] : await readBooks(lacking);
  const nodesOf = await nodeReader(books.map((book) => book.id));
  const seeded: SyncRecord[] = [];
  for (const book of books) {
    // Seeded records carry the item's own stamp, so any later change elsewhere wins over them.
    if (!has('book', book.id)) seeded.push(newRecord('book', book.id, book.id, bookRecordData(book), false, book.updatedAt));
    if (typeof book.position === 'string' && book.position !== '' && !has('position', book.id)) {
      seeded.push(newRecord('position', book.id, book.id, positionRecordData(book), false, book.updatedAt));
    }
    for (const node of await nodesOf(book.id)) {
      if (has('node', node.id)) continue;
      const stamp = typeof node.updatedAt === 'number' ? node.updatedAt : node.createdAt;
      seeded.push(newRecord('node', node.id, book.id, node, false, stamp ?? Date.now()));
    }
  }
  for (let first = 0; first < seeded.length; first += WRITES_PER_BATCH) {
    const batch = seeded.slice(first, first + WRITES_PER_BATCH);
    await commitSyncBatch([{ nodes: [], removedIds: [], records: batch }], owner);
  }

  // What was written while this ran is looked at again next time.
  if (!marks) {
    if (!bookId && changes.unseeded === 'all' && changes.writes === writesAtStart) changes.unseeded = new Map();
  } else if (changes.unseeded !== 'all') {
    for (const [id, at] of marks) if (changes.unseeded.get(id) === at) changes.unseeded.delete(id);
  }
  return [...known, ...seeded.map(recordForStorage)];
}

export function recordForPush(record: SyncRecord): PushedRecord {
  const stored: Partial<SyncRecord> = { ...recordForStorage(record) };
  delete stored.pending;
  return stored as PushedRecord;
}

export type PullDecision = 'apply' | 'acknowledge' | 'skip';

/** What a pulled record does, against the local record of its key as it was before the pull. */
export function pullDecision(remote: SyncRecord, local: SyncRecord | undefined): PullDecision {
  if (remote.type === 'book' && remote.deleted) return 'apply';
  if (!local || isNewerRecord(remote, local)) return 'apply';
  // Not newer either way: the same stamp and change id, so the service holds this local change.
  if (local.pending && !isNewerRecord(local, remote)) return 'acknowledge';
  return 'skip';
}

const asNumber = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

function remoteBook(remote: SyncRecord, local: BookSummary | undefined): Book | null {
  const data = remote.data as Partial<Record<keyof BookRecordData, unknown>> | null;
  if (!data) return null;
  const format = String(data.format);
  if (typeof data.title !== 'string' || typeof data.filename !== 'string') return null;
  if (format !== 'pdf' && format !== 'epub') return null;
  // The store keeps a stored book's own content, file, position and progress.
  return {
    id: remote.bookId,
    title: data.title,
    filename: data.filename,
    format,
    size: asNumber(data.size),
    createdAt: asNumber(data.createdAt) || remote.updatedAt,
    updatedAt: remote.updatedAt,
    cover: typeof data.cover === 'string' ? data.cover : local?.cover,
    sha256: typeof data.sha256 === 'string' ? data.sha256 : (local?.sha256 ?? ''),
    bytes: new ArrayBuffer(0),
    filePath: local?.filePath,
    position: local?.position,
    progress: local?.progress,
  };
}

function summaryOf(book: Book | undefined): BookSummary | undefined {
  if (!book) return undefined;
  const { bytes, ...summary } = book;
  return { ...summary, hasContent: hasLocalContent({ bytes, filePath: summary.filePath }) };
}

function asBook(summary: BookSummary): Book {
  const { hasContent: _hasContent, ...book } = summary;
  return { ...book, bytes: new ArrayBuffer(0) };
}

/** A card that a pull moved to break a cycle, as a local change: the card and the record that says so. */
export interface CardRepair {
  card: StoredNode;
  record: SyncRecord;
}

/**
 * Moves `card` as this device's own change: a pending record, stamped later
 * than the record it overrides (`over`), so that it wins on every device that
 * holds that one, and is pushed like any other local change.
 */
export function cardRepair(card: StoredNode, over: SyncRecord | undefined, owner: string): CardRepair {
  const stamp = Math.max(clockNow(owner), (over?.updatedAt ?? 0) + 1);
  const moved: StoredNode = { ...card, updatedAt: stamp };
  return { card: moved, record: newRecord('node', moved.id, moved.bookId, moved, false, stamp) };
}

export interface PullWriter {
  /**
   * Writes one pulled record into the library through the guarded commit;
   * `repair`: the record's card placed elsewhere, as a local change, instead.
   */
  apply(remote: SyncRecord, repair?: CardRepair): Promise<void>;
  /**
   * Writes a local change of a card the pull moved, guarded by the record that
   * put it where it was: a change of the card made meanwhile stands.
   */
  place(repair: CardRepair, heldBy: SyncRecord | undefined): Promise<void>;
  /** Commits the local record again, not pending, guarded by the pulled record that returned it. */
  acknowledge(local: SyncRecord, remote: SyncRecord): Promise<void>;
  /** Writes what is gathered; resolves once it is stored. */
  flush(): Promise<void>;
}

/**
 * The writes of a pull, gathered into batches of one transaction each; each
 * record's write is the guarded commit it would be alone, so the library ends
 * as record-by-record writes would leave it. A write that reads a book the
 * gathered writes touch waits for them to land first. `beforeBatch` runs
 * before each batch is written.
 */
export function createPullWriter(owner: string, beforeBatch: () => Promise<void> = async () => undefined): PullWriter {
  let steps: BatchStep[] = [];
  let filesToRemove: string[] = [];
  const booksTouched = new Set<string>();
  let lookups = 0;
  let listing: Map<string, BookSummary> | null = null;

  async function flush(): Promise<void> {
    if (steps.length === 0) return;
    await beforeBatch();
    const batch = steps;
    const files = filesToRemove;
    steps = [];
    filesToRemove = [];
    await commitSyncBatch(batch, owner);
    if (booksTouched.size > 0) {
      booksTouched.clear();
      listing = null;
    }
    // The rows naming these files are gone; a file left over costs space only.
    for (const file of files) await removeBookFile(file).catch(() => undefined);
  }

  async function add(step: BatchStep, bookTouched?: string): Promise<void> {
    steps.push(step);
    if (bookTouched) booksTouched.add(bookTouched);
    if (steps.length >= WRITES_PER_BATCH) await flush();
  }

  async function localBook(id: string): Promise<BookSummary | undefined> {
    if (booksTouched.has(id)) await flush();
    lookups += 1;
    if (lookups <= BOOKS_READ_ALONE) return summaryOf(await getBook(id));
    listing ??= new Map((await listBookSummaries()).map((book) => [book.id, book]));
    return listing.get(id);
  }

  return {
    async apply(remote, repair) {
      const settled: SyncRecord = { ...remote, pending: false };
      if (remote.type === 'book' && remote.deleted) {
        const local = await localBook(remote.bookId);
        // A deletion elsewhere always wins, even over a later local rename.
        if (local?.filePath) filesToRemove.push(local.filePath);
        await add({ deleteBook: remote.bookId, tombstone: settled }, remote.bookId);
        return;
      }
      if (remote.type === 'book') {
        const book = remoteBook(remote, await localBook(remote.bookId));
        if (book) await add({ nodes: [], removedIds: [], records: [settled], book, remoteGuard: remote }, remote.bookId);
        return;
      }
      if (remote.type === 'node') {
        if (repair) {
          await add({ nodes: [repair.card], removedIds: [], records: [repair.record], remoteGuard: remote });
          return;
        }
        const nodes = !remote.deleted && remote.data ? [remote.data as StoredNode] : [];
        await add({ nodes, removedIds: remote.deleted ? [remote.id] : [], records: [settled], remoteGuard: remote });
        return;
      }
      const local = await localBook(remote.bookId);
      let book: Book | undefined;
      if (local && !remote.deleted) {
        const data = (remote.data ?? {}) as Partial<Record<keyof PositionRecordData, unknown>>;
        book = {
          ...asBook(local),
          position: data.position === undefined || data.position === null ? '' : String(data.position),
          progress: typeof data.progress === 'number' ? data.progress : local.progress,
        };
      }
      await add({ nodes: [], removedIds: [], records: [settled], book, remoteGuard: remote }, book ? remote.bookId : undefined);
    },
    place: (repair, heldBy) => add({ nodes: [repair.card], removedIds: [], records: [repair.record], ...(heldBy ? { remoteGuard: heldBy } : {}) }),
    acknowledge: (local, remote) => add({ nodes: [], removedIds: [], records: [{ ...local, pending: false }], remoteGuard: remote }),
    flush,
  };
}

export async function acknowledgeRecord(local: SyncRecord, remote: SyncRecord, owner: string): Promise<void> {
  const writer = createPullWriter(owner);
  await writer.acknowledge(local, remote);
  await writer.flush();
}

/** Writes one pulled record into the library through the guarded commit. */
export async function applyRemoteRecord(remote: SyncRecord, owner: string): Promise<void> {
  const writer = createPullWriter(owner);
  await writer.apply(remote);
  await writer.flush();
}
