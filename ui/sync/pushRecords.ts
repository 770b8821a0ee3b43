// Pending records go to the service in bounded batches: deletions of books
// first, then live books, nodes and positions. The push never clears
// `pending`; the pull that returns the same change does. A record held back
// (too large for the service, or a change of an item whose newer version this
// device left out) stays pending on this device and holds nothing else back.
import { maxRecordCharacters, recordCharacters } from '../store/mapBounds';
import { listSyncRecords } from '../store/storeClient';
import type { SyncRecord } from '../store/types';
import type { CloudTransport } from './cloudRequests';
import { wouldReplaceLeftOut, type HeldBackRecord, type LeftOutVersions } from './heldBack';
import { recordForPush } from './syncRecords';

export const RECORDS_PER_BATCH = 100;
/** A batch's text: as long as the longest record the service takes, which then goes alone. */
export const CHARACTERS_PER_BATCH = maxRecordCharacters;

const typeOrder: Record<SyncRecord['type'], number> = { book: 0, node: 1, position: 2 };

/** Records sorted by kind; records of one kind keep their order (the sort is stable). */
export function byTypeOrder<T extends Pick<SyncRecord, 'type'>>(records: readonly T[]): T[] {
  return [...records].sort((a, b) => typeOrder[a.type] - typeOrder[b.type]);
}

/** Pushes the pending records; resolves with those held back here. */
export async function pushPendingRecords(
  transport: CloudTransport,
  bookId?: string | null,
  records?: readonly SyncRecord[],
  leftOut: LeftOutVersions = new Map(),
): Promise<HeldBackRecord[]> {
  const pending = byTypeOrder(
    (records ?? (await listSyncRecords())).filter((record) => record.pending === true && (!bookId || record.bookId === bookId)),
  );
  const deletedBook = (record: SyncRecord) => record.type === 'book' && record.deleted === true;
  // A deleted book never shares a batch with a live one, and its batch goes first.
  const passes = [pending.filter(deletedBook), pending.filter((record) => !deletedBook(record))];

  const send = (batch: SyncRecord[]) =>
    transport.cloudRequest('/api/v1/sync', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ records: batch.map(recordForPush) }),
    });

  const heldBack: HeldBackRecord[] = [];
  for (const pass of passes) {
    let batch: SyncRecord[] = [];
    let total = 0;
    for (const record of pass) {
      const size = recordCharacters(record);
      const reason = size > maxRecordCharacters ? 'tooLarge' : wouldReplaceLeftOut(record, leftOut) ? 'newerLeftOut' : null;
      if (reason) {
        heldBack.push({ record, reason });
        continue;
      }
      if (batch.length === RECORDS_PER_BATCH || total + size > CHARACTERS_PER_BATCH) {
        await send(batch);
        batch = [];
        total = 0;
      }
      batch.push(record);
      total += size;
    }
    if (batch.length > 0) await send(batch);
  }
  return heldBack;
}
