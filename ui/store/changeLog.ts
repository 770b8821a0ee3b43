// Every local change of a book, a map node or a reading position is stored
// together with the pending sync records that describe it, in one transaction.
import { nextTask } from '../core/pageTasks';
import { commitChanges, deleteBookAndNodes, discardUnfinishedBook } from './storeClient';
import { holdingImport } from './unfinishedImports';
import { removeBookFile } from './bookFiles';
import { clockNow } from './serverClock';
import { nodeForStorage } from './sanitise';
import type {
  Book,
  BookRecordData,
  MapNode,
  PositionRecordData,
  StoredNode,
  SyncRecord,
  SyncRecordData,
  SyncRecordType,
} from './types';

export { isNewerRecord, recordKey } from './recordOrder';

type Owner = string | null | undefined;

/** A new pending record of these values, with a change id of its own. */
export function newRecord(
  type: SyncRecordType,
  id: string,
  bookId: string,
  data: SyncRecordData | null,
  deleted: boolean,
  updatedAt: number,
): SyncRecord {
  return { type, id, bookId, data, deleted, updatedAt, changeId: crypto.randomUUID(), pending: true };
}

export function bookRecordData(book: Omit<Book, 'bytes'>): BookRecordData {
  return {
    title: book.title,
    filename: book.filename,
    format: book.format,
    cover: book.cover,
    sha256: book.sha256,
    size: book.size,
    createdAt: book.createdAt,
    updatedAt: book.updatedAt,
  };
}

export function positionRecordData(book: Pick<Book, 'position' | 'progress'>): PositionRecordData {
  return { position: book.position ?? '', progress: book.progress };
}

function bookRecord(book: Book): SyncRecord {
  return newRecord('book', book.id, book.id, bookRecordData(book), false, book.updatedAt);
}

export function positionRecord(book: Book): SyncRecord {
  return newRecord('position', book.id, book.id, positionRecordData(book), false, book.updatedAt);
}

/** A node's stored form as text: its own member order, without the layout position. */
function storedText(node: MapNode | StoredNode): string {
  return JSON.stringify(nodeForStorage(node));
}

/**
 * One edit of a book's nodes as the comparison with the stored list found it:
 * what is written and what the change records describe both come from here.
 */
export interface NodeEdit<T extends MapNode | StoredNode = MapNode | StoredNode> {
  /** The next list, the changed nodes in it stamped when the edit was stamped. */
  nodes: T[];
  /** The nodes that are new or whose stored form changed, as in `nodes`, in list order. */
  changed: T[];
  /** The previous nodes that the next list no longer holds, in their order. */
  removed: (MapNode | StoredNode)[];
}

function findNodeEdit<T extends MapNode | StoredNode>(
  previous: readonly (MapNode | StoredNode)[],
  next: readonly T[],
  stamp: ((node: T) => T) | null,
  knownIds?: ReadonlySet<string>,
): NodeEdit<T> {
  const before = new Map<string, MapNode | StoredNode>();
  for (const node of previous) before.set(node.id, node);
  const changed: T[] = [];
  const nextIds = knownIds ?? new Set<string>();
  const nodes = next.map((node) => {
    if (!knownIds) (nextIds as Set<string>).add(node.id);
    const was = before.get(node.id);
    // A node the edit left as it was is the same object: no text to compare.
    if (was !== undefined && (was === node || storedText(was) === storedText(node))) return node;
    const written = stamp ? stamp(node) : node;
    changed.push(written);
    return written;
  });
  const removed = previous.filter((node) => !nextIds.has(node.id));
  return { nodes, changed, removed };
}

/**
 * The edit from `previous` to `next`, each new or changed node stamped with
 * `updatedAt` = now. `nextIds`: the ids of `next`, when the caller already
 * collected them; a large map's edit then builds that set once.
 */
export function stampNodeEdit<T extends MapNode | StoredNode>(
  previous: readonly (MapNode | StoredNode)[],
  next: readonly T[],
  now: number = Date.now(),
  nextIds?: ReadonlySet<string>,
): NodeEdit<T> {
  return findNodeEdit(previous, next, (node) => ({ ...node, updatedAt: now }), nextIds);
}

export function stampChangedNodes<T extends MapNode | StoredNode>(
  previous: readonly (MapNode | StoredNode)[],
  next: readonly T[],
  now: number = Date.now(),
): T[] {
  return stampNodeEdit(previous, next, now).nodes;
}

function editRecords(edit: NodeEdit, owner?: Owner): SyncRecord[] {
  const changes = edit.changed.map((node) =>
    newRecord(
      'node',
      node.id,
      node.bookId,
      nodeForStorage(node),
      false,
      typeof node.updatedAt === 'number' ? node.updatedAt : clockNow(owner),
    ),
  );
  const deletions = edit.removed.map((node) => newRecord('node', node.id, node.bookId, null, true, clockNow(owner)));
  return [...changes, ...deletions];
}

export function nodeChangeRecords(
  previous: readonly (MapNode | StoredNode)[],
  next: readonly (MapNode | StoredNode)[],
  owner?: Owner,
): SyncRecord[] {
  return editRecords(findNodeEdit(previous, next, null), owner);
}

export async function putSyncRecord(
  type: SyncRecordType,
  id: string,
  bookId: string,
  data: SyncRecordData | null,
  deleted = false,
  updatedAt: number = Date.now(),
  owner?: Owner,
): Promise<void> {
  await commitChanges({ records: [newRecord(type, id, bookId, data, deleted, updatedAt)], expectedOwner: owner });
}

export function putBookRecord(book: Book, owner?: Owner): Promise<void> {
  return putSyncRecord('book', book.id, book.id, bookRecordData(book), false, book.updatedAt, owner);
}

export function putPositionRecord(book: Book, owner?: Owner): Promise<void> {
  return putSyncRecord('position', book.id, book.id, positionRecordData(book), false, book.updatedAt, owner);
}

export async function deleteBookWithTombstone(bookId: string, owner?: Owner): Promise<void> {
  const tombstone = newRecord('book', bookId, bookId, null, true, clockNow(owner));
  await deleteBookAndNodes(bookId, tombstone, owner);
}

/**
 * Writes one edit: only the nodes it changed, the removal of the ones it
 * removed, and their change records; the rows of the nodes it left alone
 * already hold what the next list holds for them.
 */
export async function commitStampedEdit(edit: NodeEdit, owner?: Owner): Promise<void> {
  await commitChanges({
    nodes: [...edit.changed],
    removedIds: edit.removed.map((node) => node.id),
    records: editRecords(edit, owner),
    expectedOwner: owner,
  });
}

/** Writes the change from `previous` (as stored) to `next`, which carries its own stamps. */
export async function commitNodeEdit(
  previous: readonly (MapNode | StoredNode)[],
  next: readonly (MapNode | StoredNode)[],
  owner?: Owner,
): Promise<void> {
  await commitStampedEdit(findNodeEdit(previous, next, null), owner);
}

/** Told after each batch of a new book's cards is stored: how many are, of how many. */
export type CommitProgress = (stored: number, total: number) => void;

/** Cards one transaction of a new book stores at most, and the characters of their texts and pictures. */
export const cardsPerCommit = 1_000;
const charactersPerCommit = 16_000_000;

function cardBatches<T extends MapNode | StoredNode>(nodes: readonly T[]): T[][] {
  const batches: T[][] = [];
  let batch: T[] = [];
  let characters = 0;
  for (const node of nodes) {
    const weight = node.title.length + (node.quote?.length ?? 0) + (node.note?.length ?? 0) + (node.image?.length ?? 0);
    if (batch.length > 0 && (batch.length === cardsPerCommit || characters + weight > charactersPerCommit)) {
      batches.push(batch);
      batch = [];
      characters = 0;
    }
    batch.push(node);
    characters += weight;
  }
  batches.push(batch);
  return batches;
}

/**
 * Stores a new book with its cards. A large map goes in batches, one
 * transaction each, the book with the first, and the page runs between them:
 * one transaction of every card held the page for as long as it took to hand
 * them all over. Until the last batch has landed the book is unfinished: no
 * listing shows it and no sync run pushes any of it (see `ImportBatch`).
 * `checkpoint` runs before each batch after the first and throws when the
 * import no longer counts (a sign-in or sign-out meanwhile). A batch that
 * fails, or a checkpoint that throws, takes the book and its stored cards
 * away again, and the failure goes on to the caller.
 */
export async function commitNewBook(
  book: Book,
  nodes: readonly (MapNode | StoredNode)[],
  owner?: Owner,
  onProgress?: CommitProgress,
  checkpoint?: () => void | Promise<void>,
): Promise<void> {
  const batches = cardBatches(nodes);
  const bookRecords = [bookRecord(book)];
  if (typeof book.position === 'string' && book.position !== '') bookRecords.push(positionRecord(book));
  if (batches.length === 1) {
    await commitChanges({ nodes: [...batches[0]!], records: [...nodeChangeRecords([], batches[0]!, owner), ...bookRecords], book, expectedOwner: owner });
    return;
  }
  const last = batches.length - 1;
  await holdingImport(book.id, async () => {
    let stored = 0;
    try {
      for (const [index, batch] of batches.entries()) {
        if (index > 0) {
          await nextTask();
          await checkpoint?.();
        }
        const records = [...nodeChangeRecords([], batch, owner), ...(index === 0 ? bookRecords : [])];
        await commitChanges({
          nodes: [...batch],
          records,
          ...(index === 0 ? { book } : {}),
          expectedOwner: owner,
          importBatch: { bookId: book.id, step: index === 0 ? 'begin' : index === last ? 'complete' : 'continue' },
        });
        stored += batch.length;
        onProgress?.(stored, nodes.length);
      }
    } catch (error) {
      // Nothing of an unfinished book was listed, so nothing of it went anywhere: it goes without a trace.
      // A file the caller gave is the caller's to remove, as after any failed import; one the store wrote goes here.
      const file = await discardUnfinishedBook(book.id).catch(() => null);
      if (file && file !== book.filePath) await removeBookFile(file).catch(() => undefined);
      throw error;
    }
  });
}

export async function commitBookUpdate(book: Book, owner?: Owner): Promise<void> {
  await commitChanges({ records: [bookRecord(book)], book, expectedOwner: owner });
}

export async function commitPosition(book: Book, owner?: Owner): Promise<void> {
  await commitChanges({ records: [positionRecord(book)], book, expectedOwner: owner });
}
