// The change log and the book listing kept between runs must be what the
// store holds: after runs that seed, push, apply, acknowledge and delete,
// reading them kept gives what a fresh read of the store gives, in both
// back-ends; a write of anything else makes the next read go to the store.
import { describe, expect, it } from 'vitest';
import { commitNewBook, commitNodeEdit, deleteBookWithTombstone } from '../store/changeLog';
import { clockNow } from '../store/serverClock';
import { listBookSummaries, listNodes, listSyncRecords } from '../store/storeClient';
import { storeCliPath } from '../store/contract/nativeStoreHost';
import { readBookSummaries, readChangeLog } from './keptChangeLog';
import { withSyncDevices, type Account, type Device } from './testing/syncDevices';
import { testBook, testNode } from './testing/libraryFixtures';

let account: Account;
let laptop: Device;
let desk: Device;

withSyncDevices(
  ['laptop', 'desk'],
  (world) => {
    ({ account } = world);
    [laptop, desk] = world.devices as [Device, Device];
  },
  { native: storeCliPath ? ['desk'] : [] },
);

const keptMatchesStore = async (device: Device) => {
  const [kept, stored] = await device.run(async () => [await readChangeLog(), await listSyncRecords()]);
  expect(kept).toEqual(stored);
  const [keptBooks, storedBooks] = await device.run(async () => [await readBookSummaries(), await listBookSummaries()]);
  expect(keptBooks).toEqual(storedBooks);
  return kept;
};

describe('the change log kept between runs', () => {
  it('follows seeding, pushes, applied and acknowledged records and deletions, and is read again after any other write', async () => {
    const now = () => clockNow(account.userId);
    const kept = testBook({ updatedAt: now() });
    const gone = testBook({ updatedAt: now() });
    const keptRoot = testNode(kept.id, { updatedAt: now() });
    await laptop.run(async () => {
      await commitNewBook(kept, [keptRoot, testNode(kept.id, { parentId: keptRoot.id, updatedAt: now() })], account.userId);
      await commitNewBook(gone, [testNode(gone.id, { updatedAt: now() })], account.userId);
    });
    await laptop.run((client) => client.sync());
    await desk.run((client) => client.sync());
    await keptMatchesStore(laptop);
    await keptMatchesStore(desk);

    await laptop.run(async () => {
      await deleteBookWithTombstone(gone.id, account.userId);
      const [before] = await listNodes(kept.id);
      await commitNodeEdit([before!], [{ ...before!, title: 'edited', updatedAt: now() }], account.userId);
    });
    const afterEdit = await keptMatchesStore(laptop);
    expect(afterEdit.filter((record) => record.pending).map((record) => record.type)).toEqual(['book', 'node']);

    await laptop.run((client) => client.sync());
    await desk.run((client) => client.sync());
    await desk.run((client) => client.sync());
    await keptMatchesStore(laptop);
    const onDesk = await keptMatchesStore(desk);
    expect(onDesk.filter((record) => record.bookId === gone.id).every((record) => record.deleted && !record.pending)).toBe(true);
    expect(onDesk.some((record) => record.pending)).toBe(false);
  });
});
