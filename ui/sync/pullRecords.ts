// The service's records for one book or the whole library, each applied,
// acknowledged or passed over against a snapshot of the local records taken
// before the first one is written (the run's snapshot, when it has one).
import { recordKey } from '../store/recordOrder';
import { listSyncRecords } from '../store/storeClient';
import type { SyncRecord } from '../store/types';
import type { CloudTransport } from './cloudRequests';
import { byTypeOrder } from './pushRecords';
import { remoteRecords } from './remoteRecords';
import { createPullWriter, pullDecision } from './syncRecords';

export function pullPath(bookId?: string | null): string {
  return bookId ? `/api/v1/sync?bookId=${encodeURIComponent(bookId)}` : '/api/v1/sync';
}

export async function pullRemoteRecords(
  transport: CloudTransport,
  bookId?: string | null,
  records?: readonly SyncRecord[],
): Promise<void> {
  const pulled = await transport.cloudRequest(pullPath(bookId), { method: 'GET' }, undefined, async (response) =>
    remoteRecords(await response.json()),
  );
  const snapshot = new Map((records ?? (await listSyncRecords())).map((record) => [recordKey(record), record]));
  // The account is checked before each batch is written, not before each record.
  const writer = createPullWriter(transport.userId, () => transport.assertSyncCurrent());
  for (const remote of byTypeOrder(pulled)) {
    const local = snapshot.get(recordKey(remote));
    const decision = pullDecision(remote, local);
    if (decision === 'skip') continue;
    if (decision === 'apply') await writer.apply(remote);
    else await writer.acknowledge(local!, remote);
  }
  await writer.flush();
  await transport.assertSyncCurrent();
}
