// Two devices (two libraries) signed in to one account of the loopback
// service stand-in: concurrent edits, deletions and reading positions
// converge; pushes keep their batch limits; book files travel whole or in
// chunks and come back checked.
import { describe, expect, it, vi } from 'vitest';
import type { AccountService, LoggedRequest } from '../../e2e/standins/account-service.mjs';
import { commitNewBook, commitPosition, deleteBookWithTombstone, commitBookUpdate } from '../store/changeLog';
import { clockNow } from '../store/serverClock';
import { bindLibrary, clearLibrary, getBook, listBooks, listNodes, listSyncRecords } from '../store/storeClient';
import type { CloudSyncClient } from './cloudSyncClient';
import type { Book, MapNode } from '../store/types';
import { letGoOfBytes } from '../core/letGoOfBytes';
import { sha256Hex } from '../core/sha256';
import { nodeRealmFetch, withSyncDevices, type Account, type Device } from './testing/syncDevices';
import { pdfBytes, testBook, testNode } from './testing/libraryFixtures';
import { addBook as addBookOn, editNodes as editNodesOn } from './testing/deviceEdits';

let service: AccountService;
let account: Account;
let laptop: Device;
let desk: Device;

withSyncDevices(
  ['laptop', 'desk'],
  (world) => {
    ({ service, account } = world);
    [laptop, desk] = world.devices as [Device, Device];
  },
  {
    beforeAccount: (started) => started.control('DELETE', '/__test/faults'),
    afterDevices: (started) => started.control('DELETE', '/__test/requests'),
  },
);

const requests = async () => (await service.control<{ requests: LoggedRequest[] }>('GET', '/__test/requests')).requests;
const heldLibrary = () =>
  service.control<{ records: unknown[]; files: { bookId: string; size: number; sha256: string }[]; partial: { bookId: string; chunks: number[] }[] }>(
    'GET',
    `/__test/library?userId=${account.userId}`,
  );

/**
 * What a reader would see of a library, without what only one device holds:
 * its copy of the file, and the book's stamp, which a reading position saved
 * here moves while the position arriving from elsewhere leaves it.
 */
async function libraryView() {
  const books = await listBooks();
  return {
    books: books
      .map(({ bytes: _bytes, hasContent: _held, filePath: _path, updatedAt: _stamp, ...book }) => book)
      .sort((a, b) => a.id.localeCompare(b.id)),
    nodes: (await Promise.all(books.map((book) => listNodes(book.id)))).flat().sort((a, b) => a.id.localeCompare(b.id)),
    pending: (await listSyncRecords()).filter((record) => record.pending).length,
  };
}

async function converge() {
  await laptop.run((client) => client.sync());
  await desk.run((client) => client.sync());
  await laptop.run((client) => client.sync());
  const [left, right] = [await laptop.run(libraryView), await desk.run(libraryView)];
  expect(left).toEqual(right);
  expect(left.pending).toBe(0);
  return left;
}

const addBook = (device: Device, extra: Partial<Book> = {}, cards = 2) => addBookOn(device, account, extra, cards);
const editNodes = (device: Device, bookId: string, change: (nodes: MapNode[]) => MapNode[]) => editNodesOn(device, account, bookId, change);

describe('two devices on one account', () => {
  it('converge after concurrent edits, deletions and reading positions on both', async () => {
    const first = await addBook(laptop, {}, 3);
    const second = await addBook(laptop, { title: 'Second' });
    await converge();

    // Both edit before either syncs again; the later stamp of a card wins.
    const [root, a, b] = first.nodes;
    await editNodes(laptop, first.book.id, (nodes) => nodes.map((n) => (n.id === a!.id ? { ...n, title: 'laptop title' } : n)));
    await editNodes(laptop, first.book.id, (nodes) => [...nodes, testNode(first.book.id, { parentId: root!.id, order: 5, title: 'laptop card' })]);
    await editNodes(desk, first.book.id, (nodes) => nodes.map((n) => (n.id === a!.id ? { ...n, note: 'desk note' } : n)));
    await editNodes(desk, first.book.id, (nodes) => nodes.filter((n) => n.id !== b!.id));
    await laptop.run(async () => commitPosition({ ...(await getBook(first.book.id))!, position: '4', progress: 0.2, updatedAt: clockNow(account.userId) }, account.userId));
    await desk.run(async () => commitPosition({ ...(await getBook(first.book.id))!, position: '9', progress: 0.6, updatedAt: clockNow(account.userId) }, account.userId));
    // A rename on one device and the deletion of the same book on the other: the deletion wins.
    await desk.run(async () => commitBookUpdate({ ...(await getBook(second.book.id))!, title: 'Renamed', updatedAt: clockNow(account.userId) }, account.userId));
    await laptop.run(() => deleteBookWithTombstone(second.book.id, account.userId));

    const view = await converge();
    expect(view.books.map((book) => [book.id, book.position, book.progress])).toEqual([[first.book.id, '9', 0.6]]);
    const byId = new Map(view.nodes.map((node) => [node.id, node]));
    expect(byId.get(a!.id)).toMatchObject({ title: 'Card', note: 'desk note' });
    expect(byId.has(b!.id)).toBe(false);
    expect([...byId.values()].map((node) => node.title)).toContain('laptop card');
    expect(view.nodes.every((node) => node.bookId === first.book.id)).toBe(true);
  });

  it.each([
    ['the desk moves last', true],
    ['the laptop moves last', false],
  ] as const)('converge on one map with a peer that stores records as they come, when each moves a card under the other before either syncs: %s', async (_when, laptopMovesFirst) => {
    const { book, nodes } = await addBook(laptop, {}, 4);
    await converge();
    const [root, x, y, other] = nodes as [MapNode, MapNode, MapNode, MapNode];
    const moves: [Device, MapNode, MapNode][] = [
      [laptop, x, y],
      [desk, y, x],
    ];
    if (!laptopMovesFirst) moves.reverse();
    for (const [device, card, under] of moves) {
      await editNodes(device, book.id, (cards) => cards.map((n) => (n.id === card.id ? { ...n, parentId: under.id } : n)));
    }

    for (let round = 0; round < 2; round += 1) {
      await laptop.run((client) => client.sync());
      await desk.run((client) => client.sync());
    }
    /** Each card's parent, from the cards a device holds. */
    const mapOf = (cards: { id: string; parentId: string | null }[]) => Object.fromEntries(cards.map((card) => [card.id, card.parentId]));
    // A peer that repairs nothing: it holds each card as the newest record the service has of it.
    const held = (await heldLibrary()).records as { type: string; bookId: string; deleted: boolean; data: MapNode }[];
    const peer = mapOf(held.filter((r) => r.type === 'node' && r.bookId === book.id && !r.deleted).map((r) => r.data));
    const maps = [mapOf(await laptop.run(() => listNodes(book.id))), mapOf(await desk.run(() => listNodes(book.id))), peer];
    // The later move stands; the card moved first goes to the main root; every card is on the map.
    const [first, second] = moves.map(([, card]) => card.id);
    const expected = { [root.id]: null, [first!]: root.id, [second!]: first, [other.id]: root.id };
    expect(maps).toEqual([expected, expected, expected]);

    // The repairs are changes like any other: one more run each leaves both libraries alike, nothing pending.
    const [left, right] = [await converge(), await desk.run(libraryView)];
    expect(left).toEqual(right);
  });

  it('sends pending records in batches of at most 100 records and 1,500,000 characters, deleted books first', async () => {
    const { book } = await addBook(laptop, {}, 250);
    const big = await addBook(laptop, {}, 1);
    await laptop.run(() => deleteBookWithTombstone(big.book.id, account.userId));
    await editNodes(laptop, book.id, (nodes) => nodes.map((node, i) => ({ ...node, note: 'x'.repeat(i < 10 ? 200_000 : 1_000) })));
    await service.control('DELETE', '/__test/requests');
    await laptop.run((client) => client.sync());

    const pushes = (await requests()).filter((r) => r.method === 'POST' && r.path === '/api/v1/sync');
    const batches = pushes.map((r) => (r.body as { records: { type: string; deleted: boolean }[] }).records);
    expect(batches[0]).toEqual([expect.objectContaining({ type: 'book', deleted: true })]);
    for (const batch of batches) {
      expect(batch.length).toBeLessThanOrEqual(100);
      expect(batch.reduce((sum, record) => sum + JSON.stringify(record).length, 0)).toBeLessThanOrEqual(1_500_000);
    }
    // The live book record and seven long cards fill the first batch; the eighth would pass the character limit.
    expect(batches.slice(1).map((batch) => batch.length)).toEqual([8, 100, 100, 43]);
    expect(await laptop.run(libraryView)).toMatchObject({ pending: 0 });
  });

  it('leaves a record too large to sync pending here, names it once, and pushes everything else with the book file', async () => {
    await addBook(desk, { title: 'From the desk' }, 1);
    await desk.run((client) => client.sync());
    const bytes = pdfBytes(2_000);
    const { book, nodes } = await addBook(laptop, { title: 'Rivers', bytes, size: 2_000, sha256: await sha256Hex(bytes) }, 101);
    const weir = nodes[1]!.id;
    // A capture whose picture alone passes the bound: its card's record does too.
    const picture = `data:image/png;base64,${'A'.repeat(1_500_000)}`;
    await editNodes(laptop, book.id, (cards) => cards.map((card) => (card.id === weir ? { ...card, title: 'The weir', image: picture } : card)));
    const told: string[] = [];
    laptop.renew({ tell: (text) => told.push(text) });

    await laptop.run((client) => client.sync());
    await laptop.run((client) => client.sync());
    await vi.waitFor(() => expect(told).toEqual(['“The weir” in “Rivers” is too large to sync: it stays on this device, and everything else syncs.']), { timeout: 30_000 });
    const pending = (await laptop.run(listSyncRecords)).filter((record) => record.pending);
    expect(pending.map((record) => record.id)).toEqual([weir]);
    expect((await laptop.run(listBooks)).map((b) => b.title).sort()).toEqual(['From the desk', 'Rivers']);

    const held = await heldLibrary();
    expect(held.files).toEqual([{ bookId: book.id, size: 2_000, sha256: book.sha256 }]);
    await desk.run((client) => client.sync());
    const arrived = await desk.run(() => listNodes(book.id));
    expect(arrived.map((card) => card.id).sort()).toEqual(nodes.filter((card) => card.id !== weir).map((card) => card.id).sort());
    expect(await desk.run(() => getBook(book.id))).toMatchObject({ title: 'Rivers' });
  });
});

describe('a large new book', () => {
  it('reaches neither the service nor the other device while its batches are being stored, then arrives whole', async () => {
    const bytes = pdfBytes(3_000);
    const book = testBook({ title: 'Large', bytes, size: 3_000, sha256: await sha256Hex(bytes), updatedAt: clockNow(account.userId) });
    const root = testNode(book.id, { title: 'Large', updatedAt: clockNow(account.userId) });
    const cards = [root, ...Array.from({ length: 2_500 }, (_, i) => testNode(book.id, { parentId: root.id, order: i, updatedAt: clockNow(account.userId) }))];
    const midway: { records: unknown[]; files: unknown[] }[] = [];
    await laptop.run((client) =>
      commitNewBook(book, cards, account.userId, undefined, async () => {
        // A run of the sync loop between two batches.
        await client.sync();
        midway.push(await heldLibrary());
      }),
    );
    expect(midway).toEqual([
      { records: [], files: [], partial: [] },
      { records: [], files: [], partial: [] },
    ]);

    await laptop.run((client) => client.sync());
    await desk.run((client) => client.sync());
    expect((await desk.run(() => listNodes(book.id))).length).toBe(cards.length);
    expect((await heldLibrary()).files).toEqual([{ bookId: book.id, size: 3_000, sha256: book.sha256 }]);
  }, 120_000);
});

describe('a client that is no longer current', () => {
  it('a cancel aborts the pull in flight, fails its callers, and later syncs send nothing', async () => {
    await addBook(laptop);
    let client!: CloudSyncClient;
    await laptop.run(async (current) => {
      client = current;
    });
    await service.control('POST', '/__test/faults', { method: 'GET', path: '/api/v1/sync', kind: 'stall', ms: 3_000 });
    const running = laptop.run((current) => current.sync());
    for (let i = 0; i < 100 && !(await requests()).some((r) => r.method === 'GET' && r.path === '/api/v1/sync'); i += 1) {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    const started = Date.now();
    client.cancel();
    await expect(running).rejects.toThrow();
    expect(Date.now() - started).toBeLessThan(2_000);

    await service.control('DELETE', '/__test/requests');
    await expect(laptop.run((current) => current.sync())).rejects.toThrow('Cloud account changed');
    expect(await requests()).toEqual([]);
  });

  it('a library bound to another account meanwhile fails the sync and sends nothing', async () => {
    await addBook(laptop);
    await laptop.run(async () => {
      await clearLibrary(account.userId);
      await bindLibrary(crypto.randomUUID());
    });
    await expect(laptop.run((client) => client.sync())).rejects.toThrow('Cloud account changed');
    expect(await requests()).toEqual([]);
  });
});

describe('records another device sends', () => {
  it('reach the library only when well formed; the rest of the pull still applies', async () => {
    const { book, nodes } = await addBook(laptop, {}, 1);
    await laptop.run((client) => client.sync());
    const stamp = clockNow(account.userId);
    const card = (extra: Partial<MapNode>) => testNode(book.id, { parentId: nodes[0]!.id, updatedAt: stamp, ...extra });
    const record = (data: MapNode, extra: Record<string, unknown> = {}) => ({
      type: 'node', id: data.id, bookId: data.bookId, data, deleted: false, updatedAt: stamp, changeId: crypto.randomUUID(), ...extra,
    });
    const good = card({ title: 'from elsewhere' });
    const stray = card({ title: 'names another book' });
    const hostileId = card({ id: '../../books/x', title: 'hostile id' });
    const response = await fetch(`${service.origin}/api/v1/sync`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', authorization: `Bearer ${desk.token}` },
      body: JSON.stringify({ records: [record(hostileId), record(stray, { bookId: crypto.randomUUID() }), record(good)] }),
    });
    expect(response.status).toBe(200);

    await laptop.run((client) => client.sync());
    const titles = (await laptop.run(() => listNodes(book.id))).map((node) => node.title);
    expect(titles).toContain('from elsewhere');
    expect(titles).not.toContain('hostile id');
    expect(titles).not.toContain('names another book');
  });
});

describe('book files', () => {
  const chunk = 1_048_576;

  async function uploadedBook(size: number) {
    const bytes = pdfBytes(size, size % 7);
    const { book } = await addBook(laptop, { bytes: bytes.slice(0), size, sha256: await sha256Hex(bytes) }, 1);
    // The page lets go of an import's bytes once its book closes: every upload reads the store's content.
    letGoOfBytes(book.bytes);
    return { book, bytes };
  }

  const fileRequests = async () =>
    (await requests()).filter((r) => r.path.includes('/file')).map((r) => `${r.method} ${r.path.replace(/^\/api\/v1\/books\/[^/]+\/file/, '')}`);

  it.each([
    [chunk, ['HEAD ', 'PUT ']],
    [chunk + 1, ['HEAD ', 'GET /chunks/0', 'PUT /chunks/0', 'GET /chunks/1', 'PUT /chunks/1', 'POST /complete']],
  ])('a file of %i bytes goes whole up to 1 MiB, else in chunks', async (size, expected) => {
    const { book, bytes } = await uploadedBook(size);
    await laptop.run((client) => client.sync());
    expect(await fileRequests()).toEqual(expected);
    expect((await heldLibrary()).files).toEqual([{ bookId: book.id, size, sha256: await sha256Hex(bytes) }]);

    // The next run costs one check for the book.
    await service.control('DELETE', '/__test/requests');
    await laptop.run((client) => client.sync());
    expect(await fileRequests()).toEqual(['HEAD ']);
  });

  it('checks the files while the pull is still coming: a run with nothing to upload ends with its pull', async () => {
    const books = await Promise.all([1, 2, 3].map(() => uploadedBook(2_000)));
    await laptop.run((client) => client.sync());

    // The pull is answered only once every book's check has been.
    const checked = new Set<string>();
    let allChecked!: () => void;
    const everyCheck = new Promise<void>((resolve) => (allChecked = resolve));
    laptop.renew({
      fetchImpl: async (input, init) => {
        const url = String(input);
        if (init?.method === 'GET' && url.endsWith('/api/v1/sync')) {
          // Its own time-out still ends a pull that would wait for checks never sent.
          await Promise.race([everyCheck, new Promise((_, reject) => init.signal?.addEventListener('abort', () => reject(init.signal!.reason)))]);
        }
        const response = await nodeRealmFetch(input, init);
        if (init?.method === 'HEAD') {
          checked.add(url);
          if (checked.size === books.length) allChecked();
        }
        return response;
      },
    });
    await service.control('DELETE', '/__test/requests');
    await laptop.run((client) => client.sync());
    expect(await fileRequests()).toEqual(['HEAD ', 'HEAD ', 'HEAD ']);
  });

  it('resumes an upload broken off mid-chunk, skipping the chunks the service holds, and the other device downloads it checked', async () => {
    const { book, bytes } = await uploadedBook(2 * chunk + 500);
    await service.control('POST', '/__test/faults', { method: 'PUT', path: `/api/v1/books/${book.id}/file/chunks/1`, kind: 'drop' });
    await expect(laptop.run((client) => client.sync())).rejects.toThrow();
    expect((await heldLibrary()).partial).toEqual([{ bookId: book.id, sha256: book.sha256, chunks: [0] }]);

    await service.control('DELETE', '/__test/requests');
    await laptop.run((client) => client.sync());
    expect((await fileRequests()).filter((line) => line.startsWith('PUT'))).toEqual(['PUT /chunks/1', 'PUT /chunks/2']);

    await desk.run((client) => client.sync());
    const cloudBook = await desk.run(() => getBook(book.id));
    expect(cloudBook?.bytes.byteLength).toBe(0);
    const downloaded = await desk.run((client) => client.downloadBook(book.id));
    expect(Buffer.from(downloaded.bytes).equals(Buffer.from(bytes))).toBe(true);
    expect((await desk.run(() => getBook(book.id)))?.bytes.byteLength).toBe(bytes.byteLength);
  });

  it.each([
    ['format', { format: 'epub' }, 'Downloaded document format does not match metadata'],
    ['hash', { sha256: 'f'.repeat(64) }, 'Downloaded document does not match book metadata'],
    ['size', { size: 123 }, 'Downloaded document size does not match book metadata'],
  ])('refuses a download whose %s differs from the book and attaches nothing', async (_what, change, message) => {
    const { book } = await uploadedBook(3_000);
    await laptop.run((client) => client.sync());
    await laptop.run(async () => commitBookUpdate({ ...(await getBook(book.id))!, ...change, updatedAt: clockNow(account.userId) } as Book, account.userId));
    await laptop.run((client) => client.sync());
    await desk.run((client) => client.sync());

    await expect(desk.run((client) => client.downloadBook(book.id))).rejects.toThrow(message);
    expect((await desk.run(() => getBook(book.id)))?.bytes.byteLength).toBe(0);
  });
});
