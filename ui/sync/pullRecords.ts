// The service's records for one book or the whole library, each applied,
// acknowledged or passed over against a snapshot of the local records taken
// before the first one is written.
import { recordKey } from '../store/recordOrder';
import { listSyncRecords } from '../store/storeClient';
import type { CloudTransport } from './cloudRequests';
import { byTypeOrder } from './pushRecords';
import { remoteRecords } from './remoteRecords';
import { acknowledgeRecord, applyRemoteRecord, pullDecision } from './syncRecords';

export function pullPath(bookId?: string | null): string {
  return bookId ? `/api/v1/sync?bookId=${encodeURIComponent(bookId)}` : '/api/v1/sync';
}

export async function pullRemoteRecords(transport: CloudTransport, bookId?: string | null): Promise<void> {
  const pulled = await transport.cloudRequest(pullPath(bookId), { method: 'GET' }, undefined, async (response) =>
    remoteRecords(await response.json()),
  );
  const snapshot = new Map((await listSyncRecords()).map((record) => [recordKey(record), record]));
  for (const remote of byTypeOrder(pulled)) {
    const local = snapshot.get(recordKey(remote));
    const decision = pullDecision(remote, local);
    if (decision === 'skip') continue;
    await transport.assertSyncCurrent();
    if (decision === 'apply') await applyRemoteRecord(remote, transport.userId);
    else await acknowledgeRecord(local!, remote, transport.userId);
  }
  await transport.assertSyncCurrent();
}
