// A network that fails in the middle of a sync: the service is slow, answers
// 5xx or 401, cuts its answer short, or drops the connection during a chunk.
// The run fails, the library loses nothing, and the next run converges.
import { describe, expect, it } from 'vitest';
import type { AccountService, FaultDescription } from '../../e2e/standins/account-service.mjs';
import { commitNewBook, commitNodeEdit } from '../store/changeLog';
import { clockNow } from '../store/serverClock';
import { listBooks, listNodes, listSyncRecords } from '../store/storeClient';
import { sha256Hex } from '../core/sha256';
import { signIn, withSyncDevices, type Account, type Device } from './testing/syncDevices';
import { pdfBytes, testBook, testNode } from './testing/libraryFixtures';

let service: AccountService;
let account: Account;
let laptop: Device;
let desk: Device;

withSyncDevices(['laptop', 'desk'], (world) => {
  ({ service, account } = world);
  [laptop, desk] = world.devices as [Device, Device];
});

async function libraryView() {
  const books = await listBooks();
  return {
    books: books.map(({ bytes: _bytes, hasContent: _held, filePath: _path, ...book }) => book),
    nodes: (await Promise.all(books.map((book) => listNodes(book.id)))).flat().sort((a, b) => a.id.localeCompare(b.id)),
  };
}

/** A book with a file of three chunks and two cards, and an edit of a card the desk already has. */
async function workOnTheLaptop() {
  const shared = testBook({ updatedAt: clockNow(account.userId) });
  const card = testNode(shared.id, { updatedAt: clockNow(account.userId) });
  await laptop.run(() => commitNewBook(shared, [card], account.userId));
  await laptop.run((client) => client.sync());
  await desk.run((client) => client.sync());

  const bytes = pdfBytes(2 * 1_048_576 + 10);
  const book = testBook({ bytes, size: bytes.byteLength, sha256: await sha256Hex(bytes), updatedAt: clockNow(account.userId) });
  const root = testNode(book.id, { updatedAt: clockNow(account.userId) });
  await laptop.run(() => commitNewBook(book, [root, testNode(book.id, { parentId: root.id, updatedAt: clockNow(account.userId) })], account.userId));
  await laptop.run(async () => {
    const [before] = await listNodes(shared.id);
    await commitNodeEdit([before!], [{ ...before!, title: 'edited on the laptop', updatedAt: clockNow(account.userId) }], account.userId);
  });
  return { book, bytes };
}

const fault = (description: FaultDescription) => service.control('POST', '/__test/faults', description);

describe('faults in the middle of a sync', () => {
  it.each<[string, FaultDescription, number?]>([
    ['a pull that times out', { method: 'GET', path: '/api/v1/sync', kind: 'stall', ms: 6_000 }],
    ['a push answered 503', { method: 'POST', path: '/api/v1/sync', kind: 'status', status: 503 }],
    ['a pull cut short', { method: 'GET', path: '/api/v1/sync', kind: 'truncate' }],
    ['a file check answered 500', { method: 'HEAD', path: '/api/v1/books/*', kind: 'status', status: 500 }],
    ['a connection dropped during a chunk', { method: 'PUT', path: '/api/v1/books/*', kind: 'drop' }],
  ])('%s: nothing is lost and the next run converges', async (_name, description) => {
    const { book, bytes } = await workOnTheLaptop();
    const before = await laptop.run(libraryView);
    await fault(description);

    await expect(laptop.run((client) => client.sync())).rejects.toThrow();
    expect(await laptop.run(libraryView)).toEqual(before);

    await laptop.run((client) => client.sync());
    await desk.run((client) => client.sync());
    expect(await desk.run(libraryView)).toEqual(before);
    expect(await laptop.run(listSyncRecords).then((records) => records.filter((r) => r.pending))).toEqual([]);
    const downloaded = await desk.run((client) => client.downloadBook(book.id));
    expect(await sha256Hex(downloaded.bytes)).toBe(await sha256Hex(bytes));
  });

  it('a download cut short attaches nothing; the next download attaches the whole file', async () => {
    const { book, bytes } = await workOnTheLaptop();
    await laptop.run((client) => client.sync());
    await desk.run((client) => client.sync());
    await fault({ method: 'GET', path: `/api/v1/books/${book.id}/file`, kind: 'truncate' });

    await expect(desk.run((client) => client.downloadBook(book.id))).rejects.toThrow();
    expect((await desk.run(() => listBooks())).find((b) => b.id === book.id)?.bytes.byteLength).toBe(0);
    const downloaded = await desk.run((client) => client.downloadBook(book.id));
    expect(await sha256Hex(downloaded.bytes)).toBe(await sha256Hex(bytes));
  });

  it('a 401 in the middle of a sync fails the run; after a new sign-in the next run converges', async () => {
    await workOnTheLaptop();
    const before = await laptop.run(libraryView);
    await fault({ method: 'GET', path: '/api/v1/sync', kind: 'status', status: 401, body: { error: 'Unauthorized' } });
    await expect(laptop.run((client) => client.sync())).rejects.toThrow('Cloud request failed (401)');

    // The service ends the sign-in: every call of the old token is refused until the reader signs in again.
    await service.control('POST', '/__test/sessions/end', { email: account.email });
    await expect(laptop.run((client) => client.sync())).rejects.toThrow('Cloud request failed (401)');
    expect(await laptop.run(libraryView)).toEqual(before);

    laptop.renew({ token: await signIn(service, account) });
    desk.renew({ token: await signIn(service, account) });
    await laptop.run((client) => client.sync());
    await desk.run((client) => client.sync());
    expect(await desk.run(libraryView)).toEqual(before);
  });
});
