// The record-level rules between the local change log and the service:
// seeding records for what has none, the form a record travels in, what a
// pulled record does locally, and writing it into the library.
import { putBookRecord, putPositionRecord, putSyncRecord } from '../store/changeLog';
import { isNewerRecord, recordKey } from '../store/recordOrder';
import { removeBookFile } from '../store/bookFiles';
import { recordForStorage } from '../store/sanitise';
import { commitChanges, deleteBookAndNodes, getBook, listBooks, listNodes, listSyncRecords } from '../store/storeClient';
import type { Book, BookRecordData, PositionRecordData, StoredNode, SyncRecord } from '../store/types';

export type PushedRecord = Omit<SyncRecord, 'pending'>;

/** Gives every book, reading position and node without a record a pending one. */
export async function seedMissingRecords(owner: string, bookId?: string | null): Promise<void> {
  const keys = new Set((await listSyncRecords()).map(recordKey));
  const has = (type: SyncRecord['type'], id: string) => keys.has(`${type}:${id}`);
  for (const book of await listBooks()) {
    if (bookId && book.id !== bookId) continue;
    // Seeded records carry the item's own stamp, so any later change elsewhere wins over them.
    if (!has('book', book.id)) await putBookRecord(book, owner);
    if (typeof book.position === 'string' && book.position !== '' && !has('position', book.id)) {
      await putPositionRecord(book, owner);
    }
    for (const node of await listNodes(book.id)) {
      if (has('node', node.id)) continue;
      const stamp = typeof node.updatedAt === 'number' ? node.updatedAt : node.createdAt;
      await putSyncRecord('node', node.id, book.id, node, false, stamp, owner);
    }
  }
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

export async function acknowledgeRecord(local: SyncRecord, remote: SyncRecord, owner: string): Promise<void> {
  await commitChanges([], [], [{ ...local, pending: false }], undefined, owner, remote);
}

const asNumber = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

function remoteBook(remote: SyncRecord, local: Book | undefined): Book | null {
  const data = remote.data as Partial<Record<keyof BookRecordData, unknown>> | null;
  if (!data) return null;
  const format = String(data.format);
  if (typeof data.title !== 'string' || typeof data.filename !== 'string') return null;
  if (format !== 'pdf' && format !== 'epub') return null;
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
    bytes: local?.bytes ?? new ArrayBuffer(0),
    filePath: local?.filePath,
    position: local?.position,
    progress: local?.progress,
  };
}

/** Writes one pulled record into the library through the guarded commit. */
export async function applyRemoteRecord(remote: SyncRecord, owner: string): Promise<void> {
  const settled: SyncRecord = { ...remote, pending: false };
  if (remote.type === 'book' && remote.deleted) {
    const local = await getBook(remote.bookId);
    // A deletion elsewhere always wins, even over a later local rename.
    await deleteBookAndNodes(remote.bookId, settled, owner);
    if (local?.filePath) await removeBookFile(local.filePath).catch(() => undefined);
    return;
  }
  if (remote.type === 'book') {
    const book = remoteBook(remote, await getBook(remote.bookId));
    if (book) await commitChanges([], [], [settled], book, owner, remote);
    return;
  }
  if (remote.type === 'node') {
    const nodes = !remote.deleted && remote.data ? [remote.data as StoredNode] : [];
    await commitChanges(nodes, remote.deleted ? [remote.id] : [], [settled], undefined, owner, remote);
    return;
  }
  const local = await getBook(remote.bookId);
  let book: Book | undefined;
  if (local && !remote.deleted) {
    const data = (remote.data ?? {}) as Partial<Record<keyof PositionRecordData, unknown>>;
    book = {
      ...local,
      position: data.position === undefined || data.position === null ? '' : String(data.position),
      progress: typeof data.progress === 'number' ? data.progress : local.progress,
    };
  }
  await commitChanges([], [], [settled], book, owner, remote);
}
