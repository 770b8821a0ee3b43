// Every local change of a book, a map node or a reading position is stored
// together with the pending sync records that describe it, in one transaction.
import { commitChanges, deleteBookAndNodes } from './storeClient';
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

function changedNodes(previous: readonly (MapNode | StoredNode)[]) {
  const before = new Map(previous.map((node) => [node.id, storedText(node)]));
  return (node: MapNode | StoredNode) => before.get(node.id) !== storedText(node);
}

export function stampChangedNodes<T extends MapNode | StoredNode>(
  previous: readonly (MapNode | StoredNode)[],
  next: readonly T[],
  now: number = Date.now(),
): T[] {
  const changed = changedNodes(previous);
  return next.map((node) => (changed(node) ? { ...node, updatedAt: now } : node));
}

export function nodeChangeRecords(
  previous: readonly (MapNode | StoredNode)[],
  next: readonly (MapNode | StoredNode)[],
  owner?: Owner,
): SyncRecord[] {
  const changed = changedNodes(previous);
  const nextIds = new Set(next.map((node) => node.id));
  const changes = next
    .filter(changed)
    .map((node) =>
      newRecord(
        'node',
        node.id,
        node.bookId,
        nodeForStorage(node),
        false,
        typeof node.updatedAt === 'number' ? node.updatedAt : clockNow(owner),
      ),
    );
  const deletions = previous
    .filter((node) => !nextIds.has(node.id))
    .map((node) => newRecord('node', node.id, node.bookId, null, true, clockNow(owner)));
  return [...changes, ...deletions];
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
  await commitChanges([], [], [newRecord(type, id, bookId, data, deleted, updatedAt)], undefined, owner);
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

export async function commitNodeEdit(
  previous: readonly (MapNode | StoredNode)[],
  next: readonly (MapNode | StoredNode)[],
  owner?: Owner,
): Promise<void> {
  const nextIds = new Set(next.map((node) => node.id));
  const removedIds = previous.filter((node) => !nextIds.has(node.id)).map((node) => node.id);
  await commitChanges([...next], removedIds, nodeChangeRecords(previous, next, owner), undefined, owner);
}

export async function commitNewBook(book: Book, nodes: readonly (MapNode | StoredNode)[], owner?: Owner): Promise<void> {
  const records = [...nodeChangeRecords([], nodes, owner), bookRecord(book)];
  if (typeof book.position === 'string' && book.position !== '') records.push(positionRecord(book));
  await commitChanges([...nodes], [], records, book, owner);
}

export async function commitBookUpdate(book: Book, owner?: Owner): Promise<void> {
  await commitChanges([], [], [bookRecord(book)], book, owner);
}

export async function commitPosition(book: Book, owner?: Owner): Promise<void> {
  await commitChanges([], [], [positionRecord(book)], book, owner);
}
