// What a pull takes from records that another device, or the service itself,
// sent in a form the library must not keep: a picture at an address would be
// fetched by the page wherever the book or the card shows, and a card that is
// its own ancestor would hang off nothing on the map. The rest of such a pull
// arrives as sent.
import { describe, expect, it } from 'vitest';
import type { AccountService } from '../../e2e/standins/account-service.mjs';
import type { MapNode } from '../store/types';
import { getBook, listNodes, listSyncRecords } from '../store/storeClient';
import { signIn, withSyncDevices, type Account, type Device } from './testing/syncDevices';
import { testNode } from './testing/libraryFixtures';

let service: AccountService;
let account: Account;
let laptop: Device;

withSyncDevices(['laptop'], (world) => {
  ({ service, account } = world);
  [laptop] = world.devices as [Device];
});

let stamp = 10_000;

type Sent = { type: string; id: string; bookId: string; data: unknown };

/** What another device signed in to the account sends, in push form and in the batches a push makes, then the laptop's sync. */
async function sentElsewhere(records: Sent[]): Promise<void> {
  const token = await signIn(service, account);
  for (let first = 0; first < records.length; first += 100) {
    const response = await fetch(`${service.origin}/api/v1/sync`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` },
      body: JSON.stringify({ records: records.slice(first, first + 100).map(pushForm) }),
    });
    expect(response.status).toBe(200);
  }
  await laptop.run((client) => client.sync());
}

const pushForm = (record: Sent) => ({ ...record, deleted: false, updatedAt: (stamp += 1), changeId: crypto.randomUUID() });

/** A service that answers the laptop's next pull with `records` (which no push could have brought it), then the laptop's sync. */
async function pulledFromService(records: Sent[]): Promise<void> {
  await service.control('POST', '/__test/faults', {
    method: 'GET',
    path: '/api/v1/sync',
    kind: 'status',
    status: 200,
    body: { records: records.map(pushForm) },
  });
  await laptop.run((client) => client.sync());
}

const bookRecord = (bookId: string, data: Record<string, unknown>): Sent => ({
  type: 'book',
  id: bookId,
  bookId,
  data: { title: 'Guide', filename: 'guide.pdf', format: 'pdf', size: 3, ...data },
});
const cardRecords = (...cards: MapNode[]): Sent[] => cards.map((card) => ({ type: 'node', id: card.id, bookId: card.bookId, data: card }));

/** Each card's parent by title, as the laptop's library holds them. */
const parents = async (bookId: string) =>
  Object.fromEntries((await laptop.run(() => listNodes(bookId))).map((node) => [node.title, node.parentId]));

describe('pictures a pull takes', () => {
  it.each([
    ['an https address', 'https://tracker.example/pixel.gif', false],
    ['an http address on a local host', 'http://127.0.0.1:9/cover.png', false],
    ['a data address of a web page', 'data:text/html,<img src="https://tracker.example/p">', false],
    ['a data address of another type', 'data:application/octet-stream;base64,AAAA', false],
    ['a script address', 'javascript:fetch("https://tracker.example/p")', false],
    ['a picture held in the record', 'data:image/png;base64,iVBORw0KGgo=', true],
  ])('a cover and a card picture at %s; the book and the card arrive either way', async (_what, picture, kept) => {
    const bookId = crypto.randomUUID();
    const root = testNode(bookId, { title: 'Guide' });
    const card = testNode(bookId, { title: 'Pictured', parentId: root.id, order: 1, quote: '', image: picture });
    await sentElsewhere([bookRecord(bookId, { cover: picture }), ...cardRecords(root, card)]);

    const book = await laptop.run(() => getBook(bookId));
    expect(book).toMatchObject({ title: 'Guide', filename: 'guide.pdf', size: 3 });
    expect(book?.cover).toBe(kept ? picture : undefined);
    const stored = (await laptop.run(() => listNodes(bookId))).find((node) => node.id === card.id);
    expect(stored).toMatchObject({ title: 'Pictured', parentId: root.id, quote: '' });
    expect(stored?.image).toBe(kept ? picture : undefined);
  });

  it('a book keeps the cover it has when a later change names one at an address; the change arrives', async () => {
    const bookId = crypto.randomUUID();
    const own = 'data:image/jpeg;base64,/9j/4AAQ';
    await sentElsewhere([bookRecord(bookId, { cover: own })]);
    await sentElsewhere([bookRecord(bookId, { title: 'Guide, renamed', cover: 'https://tracker.example/cover.jpg' })]);
    expect(await laptop.run(() => getBook(bookId))).toMatchObject({ title: 'Guide, renamed', cover: own });
  });
});

describe('cards a pull would put under themselves', () => {
  // Root > Upper > Middle > Lower, and Side and Other under Root: each case
  // sends moves of these cards (by title, to the parent named) in one pull,
  // which holds them in the order the service first had the cards, each later
  // than the map. The card whose move is the oldest on a cycle goes to the
  // main root; the rest of the pull arrives.
  it.each<[string, [string, string][], Record<string, string | null>]>([
    // A record naming its own card as the parent is malformed: it is refused whole.
    ['a card under itself', [['Lower', 'Lower']], {}],
    ['a card under its own child', [['Middle', 'Lower']], { Middle: 'Lower', Lower: 'Root' }],
    ['a card under its grandchild', [['Upper', 'Lower']], { Upper: 'Lower', Middle: 'Root' }],
    // No other main root is left: the card giving way becomes one.
    ['the root under a card below it', [['Root', 'Middle']], { Root: 'Middle', Upper: null }],
    ['two cards under each other', [['Lower', 'Side'], ['Side', 'Lower']], { Side: 'Lower', Lower: 'Root' }],
    ['three cards each under the next', [['Lower', 'Side'], ['Side', 'Other'], ['Other', 'Lower']], { Side: 'Other', Other: 'Lower', Lower: 'Root' }],
  ])('%s: no cycle, every card on the map', async (_what, moves, moved) => {
    const bookId = crypto.randomUUID();
    const root = testNode(bookId, { title: 'Root' });
    const upper = testNode(bookId, { title: 'Upper', parentId: root.id });
    const middle = testNode(bookId, { title: 'Middle', parentId: upper.id });
    const lower = testNode(bookId, { title: 'Lower', parentId: middle.id });
    const side = testNode(bookId, { title: 'Side', parentId: root.id, order: 1 });
    const other = testNode(bookId, { title: 'Other', parentId: root.id, order: 2 });
    const cards = [root, upper, middle, lower, side, other];
    const byTitle = new Map(cards.map((card) => [card.title, card]));
    await sentElsewhere([bookRecord(bookId, {}), ...cardRecords(...cards)]);
    const before = await parents(bookId);

    const note = testNode(bookId, { title: 'Note', parentId: root.id, order: 3 });
    const sent = moves.map(([title, parent]) => ({ ...byTitle.get(title)!, parentId: byTitle.get(parent)!.id }));
    await sentElsewhere([...cardRecords(...sent), ...cardRecords(note)]);

    const expected: Record<string, string | null> = { ...before, Note: root.id };
    for (const [title, parent] of Object.entries(moved)) expected[title] = parent && byTitle.get(parent)!.id;
    expect(await parents(bookId)).toEqual(expected);
  });

  it('three new cards that close a cycle among themselves: the first of them goes to the main root', async () => {
    const bookId = crypto.randomUUID();
    const root = testNode(bookId, { title: 'Root' });
    const [a, b, c] = [crypto.randomUUID(), crypto.randomUUID(), crypto.randomUUID()];
    await sentElsewhere([
      bookRecord(bookId, {}),
      ...cardRecords(
        root,
        testNode(bookId, { id: a, title: 'A', parentId: c }),
        testNode(bookId, { id: b, title: 'B', parentId: a }),
        testNode(bookId, { id: c, title: 'C', parentId: b }),
      ),
    ]);
    expect(await parents(bookId)).toEqual({ Root: null, A: root.id, B: a, C: b });
  });
});

describe('what a pull holds to the bounds of a push', () => {
  it('leaves out a record too long to push and the cards past a full map, names each book once, and takes the rest', async () => {
    const told: string[] = [];
    // The stand-in builds its answer of a whole 20,001-card map in this test's
    // own thread: on a busy machine that answer may start later than the
    // service is given for it, which is not what this case tries.
    laptop.renew({ tell: (text) => told.push(text), recordTimeoutMs: 120_000 });
    const [wordy, crowded, plain] = [crypto.randomUUID(), crypto.randomUUID(), crypto.randomUUID()];
    const wordyRoot = testNode(wordy, { title: 'Wordy' });
    const short = testNode(wordy, { title: 'Short', parentId: wordyRoot.id });
    const long = testNode(wordy, { title: 'Long', parentId: wordyRoot.id, order: 1, note: 'n'.repeat(1_500_000) });
    const plainRoot = testNode(plain, { title: 'Plain' });
    const plainCard = testNode(plain, { title: 'Plain card', parentId: plainRoot.id });
    const wordyPull = [
      bookRecord(wordy, { title: 'Wordy notes' }),
      bookRecord(plain, { title: 'Plain book' }),
      ...cardRecords(wordyRoot, short, long, plainRoot, plainCard),
    ];
    await pulledFromService(wordyPull);
    expect(Object.keys(await parents(wordy)).sort()).toEqual(['Short', 'Wordy']);
    expect(Object.keys(await parents(plain)).sort()).toEqual(['Plain', 'Plain card']);
    expect((await laptop.run(() => listSyncRecords())).some((record) => record.id === long.id)).toBe(false);

    const crowdedRoot = testNode(crowded, { title: 'Crowded' });
    // The root and 20,001 cards: one past the cards a map holds.
    const many = Array.from({ length: 20_001 }, (_, order) => testNode(crowded, { title: `Card ${order}`, parentId: crowdedRoot.id, order }));
    await sentElsewhere([bookRecord(crowded, { title: 'Crowded map' }), ...cardRecords(crowdedRoot, ...many)]);
    const crowdedCards = await laptop.run(() => listNodes(crowded));
    expect(crowdedCards).toHaveLength(20_001);
    expect(crowdedCards.some((card) => card.title === 'Card 20000')).toBe(false);
    const records = await laptop.run(() => listSyncRecords());
    expect(records.filter((record) => record.bookId === crowded && record.type === 'node')).toHaveLength(20_001);
    expect(told).toEqual([
      'Some changes to “Wordy notes” from another device are too large to keep on this device and were left out.',
      'Some changes to “Crowded map” from another device are too large to keep on this device and were left out.',
    ]);

    // The same records come with every pull, and are left out again without a word.
    await pulledFromService(wordyPull);
    await laptop.run((client) => client.sync());
    expect(told).toHaveLength(2);
    expect(await laptop.run(() => listNodes(crowded))).toHaveLength(20_001);
  }, 180_000);
});
