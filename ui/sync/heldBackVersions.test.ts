// Two devices and a stand-in peer (another client, writing to the service
// directly) on one account of the loopback service, where a version of a card
// cannot travel: too large to send from here, or too large to keep here, or
// past a full map. After each sequence: which version of the card each device
// and the service hold, and that nothing the reader made is gone everywhere.
import { describe, expect, it, vi } from 'vitest';
import type { AccountService } from '../../e2e/standins/account-service.mjs';
import { storeCliPath } from '../store/contract/nativeStoreHost';
import { maxCardsInMap, maxRecordCharacters, recordCharacters } from '../store/mapBounds';
import { clockNow } from '../store/serverClock';
import { listNodes, listSyncRecords } from '../store/storeClient';
import type { MapNode, StoredNode } from '../store/types';
import { addBook, editNodes } from './testing/deviceEdits';
import { testNode } from './testing/libraryFixtures';
import { signIn, withSyncDevices, type Account, type Device } from './testing/syncDevices';

let service: AccountService;
let account: Account;
let laptop: Device;
let desk: Device;
const told = new Map<Device, string[]>();

function devices(native: readonly string[]) {
  withSyncDevices(
    ['laptop', 'desk'],
    (world) => {
      ({ service, account } = world);
      [laptop, desk] = world.devices as [Device, Device];
      for (const device of world.devices) {
        const heard: string[] = [];
        told.set(device, heard);
        // The service answers a large map's pull from this test's own thread: a busy machine may start it late.
        device.renew({ tell: (text) => heard.push(text), recordTimeoutMs: 120_000 });
      }
    },
    { native },
  );
}

const sync = (device: Device) => device.run((client) => client.sync());

/** A card as a reader tells versions apart. */
const version = (card: StoredNode | undefined) =>
  card && { title: card.title, parentId: card.parentId, note: card.note?.length ?? 0, picture: card.image !== undefined };

/** The live cards of the book the service holds. */
async function serviceCards(bookId: string): Promise<StoredNode[]> {
  const { records } = await service.control<{ records: { type: string; bookId: string; deleted: boolean; data: StoredNode }[] }>(
    'GET',
    `/__test/library?userId=${account.userId}`,
  );
  return records.filter((r) => r.type === 'node' && r.bookId === bookId && !r.deleted).map((r) => r.data);
}

/** The version of one card that the laptop, the desk and the service hold. */
async function versionsOf(bookId: string, cardId: string) {
  const of = (cards: StoredNode[]) => version(cards.find((card) => card.id === cardId));
  return {
    laptop: of(await laptop.run(() => listNodes(bookId))),
    desk: of(await desk.run(() => listNodes(bookId))),
    service: of(await serviceCards(bookId)),
  };
}

/** The cards of a device beyond those of `known`. */
const cardsBeyond = async (device: Device, bookId: string, known: readonly string[]) =>
  (await device.run(() => listNodes(bookId))).filter((card) => !known.includes(card.id));

const pendingIds = async (device: Device) => (await device.run(listSyncRecords)).filter((r) => r.pending).map((r) => r.id);

/** What the stand-in peer sends, in push form, stamped later than anything before. */
async function peerSends(cards: StoredNode[]): Promise<void> {
  const token = await signIn(service, account);
  const records = cards.map((card) => {
    const stamp = clockNow(account.userId);
    return { type: 'node', id: card.id, bookId: card.bookId, data: { ...card, updatedAt: stamp }, deleted: false, updatedAt: stamp, changeId: crypto.randomUUID() };
  });
  for (let first = 0; first < records.length; first += 100) {
    const response = await fetch(`${service.origin}/api/v1/sync`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` },
      body: JSON.stringify({ records: records.slice(first, first + 100) }),
    });
    expect(response.status).toBe(200);
  }
}

/** `card` with a note that makes its record, as the peer sends it (without `pending`), `length` characters long. */
function peerCardOfLength(card: StoredNode, length: number): StoredNode {
  const record = { type: 'node', id: card.id, bookId: card.bookId, data: { ...card, note: '', updatedAt: clockNow(account.userId) }, deleted: false, updatedAt: clockNow(account.userId), changeId: crypto.randomUUID() };
  return { ...card, note: 'n'.repeat(length - JSON.stringify(record).length) };
}

type LocalChange = 'rename' | 'move' | 'delete';

/** The change of `card` each case makes, `other` being a sibling it may move under. */
function changeOf(change: LocalChange, card: MapNode, other: MapNode, title: string) {
  return (cards: MapNode[]) =>
    change === 'delete'
      ? cards.filter((c) => c.id !== card.id)
      : cards.map((c) => (c.id !== card.id ? c : change === 'rename' ? { ...c, title } : { ...c, parentId: other.id }));
}

async function sharedBook() {
  const { book, nodes } = await addBook(laptop, account, { title: 'Rivers' }, 3);
  await sync(laptop);
  await sync(desk);
  const [root, weir, ford] = nodes as [MapNode, MapNode, MapNode];
  return { book, root, weir, ford };
}

// Both devices in browsers; and the laptop inside the host, on the native store, when its harness is built.
const engines: [string, string[]][] = [['two browsers', []]];
if (storeCliPath) engines.push(['the laptop inside the host', ['laptop']]);

describe.each(engines)('%s', (_engines, native) => {
  devices(native);

  describe('a card whose version on this device is too large to send', () => {
    const picture = `data:image/png;base64,${'A'.repeat(maxRecordCharacters)}`;

    it.each<[LocalChange, ReturnType<typeof version> | undefined]>([
      ['rename', { title: 'Renamed on the laptop', parentId: 'root', note: 0, picture: false }],
      ['move', { title: 'Card', parentId: 'ford', note: 0, picture: false }],
      ['delete', undefined],
    ])('the desk keeps its picture beside the card when the laptop makes a %s', async (change, expected) => {
      const { book, root, weir, ford } = await sharedBook();
      await editNodes(desk, account, book.id, (cards) => cards.map((c) => (c.id === weir.id ? { ...c, title: 'The weir', image: picture } : c)));
      await sync(desk);
      await editNodes(laptop, account, book.id, changeOf(change, weir, ford, 'Renamed on the laptop'));
      for (const device of [laptop, desk, laptop, desk]) await sync(device);

      // The card is as the laptop left it, everywhere.
      const ids: Record<string, string> = { root: root.id, ford: ford.id };
      const laptopVersion = expected && { ...expected, parentId: ids[expected.parentId!]! };
      expect(await versionsOf(book.id, weir.id)).toEqual({ laptop: laptopVersion, desk: laptopVersion, service: laptopVersion });
      // The picture stays on the desk, beside it where the card was, on no other device.
      const [beside, ...more] = await cardsBeyond(desk, book.id, [root.id, weir.id, ford.id]);
      expect(more).toEqual([]);
      expect(version(beside)).toEqual({ title: 'The weir', parentId: root.id, note: 0, picture: true });
      expect(beside!.image).toBe(picture);
      expect(await pendingIds(desk)).toEqual([beside!.id]);
      expect(await cardsBeyond(laptop, book.id, [root.id, weir.id, ford.id])).toEqual([]);
      expect(await pendingIds(laptop)).toEqual([]);
      await vi.waitFor(() =>
        expect(told.get(desk)).toEqual([
          '“The weir” in “Rivers” is too large to sync: it stays on this device, and everything else syncs.',
          '“The weir” in “Rivers” was changed on another device: this device’s version, which could not be sent, is kept beside it as a card of its own.',
        ]),
        { timeout: 30_000 },
      );
    }, 120_000);
  });

  describe('a card whose newer version is too large for this device', () => {
    const tooLong = peerCardOfLength;

    it.each<LocalChange>(['rename', 'move', 'delete'])('a %s made here over it stays here until a version this device can hold comes', async (change) => {
      const { book, root, weir, ford } = await sharedBook();
      // Within what the service takes, past what this device sends or keeps.
      await peerSends([tooLong({ ...weir, title: 'Long note' }, maxRecordCharacters - 5)]);
      const peerVersion = { title: 'Long note', parentId: root.id, note: expect.any(Number), picture: false };
      await sync(laptop);
      expect(told.get(laptop)).toEqual(['Some changes to “Rivers” from another device are too large to keep on this device and were left out.']);

      await editNodes(laptop, account, book.id, changeOf(change, weir, ford, 'Renamed on the laptop'));
      await sync(laptop);
      await sync(desk);
      await sync(laptop);
      // The peer's note stays with the service; neither device could keep it, and the laptop's change does not replace it.
      const laptopVersion = change === 'delete' ? undefined : change === 'rename' ? { ...version(weir), title: 'Renamed on the laptop' } : { ...version(weir), parentId: ford.id };
      expect(await versionsOf(book.id, weir.id)).toEqual({ laptop: laptopVersion, desk: version(weir), service: peerVersion });
      expect(await pendingIds(laptop)).toEqual([weir.id]);
      await vi.waitFor(() =>
        expect(told.get(laptop)?.[1]).toBe(
          change === 'delete'
            ? '“Rivers” in “Rivers” was changed on another device in a way too large for this device: your change stays on this device, and that version stays on the others.'
            : `“${change === 'rename' ? 'Renamed on the laptop' : 'Card'}” in “Rivers” was changed on another device in a way too large for this device: your change stays on this device, and that version stays on the others.`,
        ),
        { timeout: 30_000 },
      );

      // A later version from the peer that every device can hold takes the card's place; the laptop's change stays beside it.
      await peerSends([{ ...weir, title: 'Short note', note: 'kept short' }]);
      for (const device of [laptop, desk, laptop, desk]) await sync(device);
      const shortVersion = { title: 'Short note', parentId: root.id, note: 10, picture: false };
      expect(await versionsOf(book.id, weir.id)).toEqual({ laptop: shortVersion, desk: shortVersion, service: shortVersion });
      const besides = await Promise.all([laptop, desk].map((device) => cardsBeyond(device, book.id, [root.id, weir.id, ford.id])));
      expect(besides[0]).toEqual(besides[1]);
      expect(besides[0]!.map(version)).toEqual(change === 'delete' ? [] : [{ ...laptopVersion, parentId: change === 'move' ? ford.id : root.id }]);
      expect(await pendingIds(laptop)).toEqual([]);
    }, 120_000);
  });

  describe('a record of exactly the bound', () => {
    it('goes out and comes back measured alike, either way: kept, acknowledged, and one character more stays here', async () => {
      const { book, root, weir, ford } = await sharedBook();
      const recordOf = async (device: Device, id: string) => (await device.run(listSyncRecords)).find((r) => r.id === id)!;
      const noted = (length: number) => (cards: MapNode[]) => cards.map((c) => (c.id === weir.id ? { ...c, note: 'n'.repeat(length) } : c));
      await editNodes(laptop, account, book.id, noted(1_000));
      const measured = recordCharacters(await recordOf(laptop, weir.id));
      const exactly = 1_000 + maxRecordCharacters - measured;
      await editNodes(laptop, account, book.id, noted(exactly));
      expect(recordCharacters(await recordOf(laptop, weir.id))).toBe(maxRecordCharacters);
      for (const device of [laptop, desk, laptop]) await sync(device);
      expect(await pendingIds(laptop)).toEqual([]);
      expect((await versionsOf(book.id, weir.id)).desk?.note).toBe(exactly);

      await editNodes(laptop, account, book.id, noted(exactly + 1));
      for (const device of [laptop, desk]) await sync(device);
      expect(await pendingIds(laptop)).toEqual([weir.id]);
      expect((await versionsOf(book.id, weir.id)).desk?.note).toBe(exactly);

      // The peer's record of exactly the bound, as this device measures it, is kept here.
      const sent = peerCardOfLength({ ...ford, title: 'At the bound' }, maxRecordCharacters - ',"pending":true'.length);
      await peerSends([sent]);
      await sync(desk);
      const kept = (await desk.run(listSyncRecords)).find((r) => r.id === ford.id)!;
      expect(recordCharacters(kept)).toBe(maxRecordCharacters);
      expect((await versionsOf(book.id, ford.id)).desk).toEqual({ title: 'At the bound', parentId: root.id, note: sent.note!.length, picture: false });
    }, 120_000);
  });

  // Which cards a pull takes is the same whatever store holds them; a map this large through the native store's test harness costs minutes.
  describe.skipIf(native.length > 0)('a full map', () => {
    it('takes a branch pulled child first by whole branches, the same on every device', async () => {
      // One card short of a full map, with its own card at the root.
      const { book, nodes } = await addBook(laptop, account, { title: 'Crowded' }, maxCardsInMap - 1);
      await sync(laptop);
      const root = nodes[0]!;
      const upper = testNode(book.id, { title: 'Upper', parentId: root.id, order: 1_000_000 });
      const lower = testNode(book.id, { title: 'Lower', parentId: upper.id, order: 0 });
      // The service sends what it took first, first: the child before its parent.
      await peerSends([lower, upper]);
      await sync(laptop);
      await sync(desk);

      for (const device of [laptop, desk]) {
        const titles = (await device.run(() => listNodes(book.id))).map((card) => card.title);
        expect([titles.length, titles.includes('Upper'), titles.includes('Lower')]).toEqual([maxCardsInMap, true, false]);
      }
      expect((await serviceCards(book.id)).length).toBe(maxCardsInMap + 1);
      expect(told.get(laptop)).toEqual(['Some changes to “Crowded” from another device are too large to keep on this device and were left out.']);
    }, 300_000);
  });
});
