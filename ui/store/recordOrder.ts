import type { SyncRecord } from './types';

type Keyed = Pick<SyncRecord, 'type' | 'id'>;
type Ordered = Pick<SyncRecord, 'updatedAt' | 'changeId'>;

/** The key under which both back-ends store a sync record. */
export function recordKey(record: Keyed): string {
  return `${record.type}:${record.id}`;
}

/** Later stamp wins; on equal stamps the greater change id, so a record is never newer than itself. */
export function isNewerRecord(a: Ordered, b: Ordered): boolean {
  if (a.updatedAt > b.updatedAt) return true;
  return a.updatedAt === b.updatedAt && a.changeId > b.changeId;
}

const stampOf = (record: Pick<SyncRecord, 'updatedAt'>) => (typeof record.updatedAt === 'number' ? record.updatedAt : 0);

/** What deleting a book with a tombstone makes of another record of that book. */
export function buriedRecord<T extends SyncRecord>(record: T, tombstone: SyncRecord): T {
  return {
    ...record,
    data: null,
    deleted: true,
    updatedAt: Math.max(stampOf(record), stampOf(tombstone)),
    changeId: tombstone.changeId,
    pending: false,
  };
}
