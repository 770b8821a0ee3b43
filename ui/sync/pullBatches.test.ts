// A pull's writes gathered into batches must leave the library exactly as
// writing each pulled record by itself, reading the store right before it,
// does: the same pull on two copies of one library, compared whole, in both
// store back-ends.
import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { installNativeStoreHost, storeCliPath } from '../store/contract/nativeStoreHost';
import { bindLibrary, commitChanges, listAllNodes, listBooks, listSyncRecords, readLibraryOwner } from '../store/storeClient';
import type { Book, MapNode, SyncRecord } from '../store/types';
import { byTypeOrder } from './pushRecords';
import { acknowledgeRecord, applyRemoteRecord, createPullWriter, pullDecision, WRITES_PER_BATCH } from './syncRecords';

const owner = '0123abcd-0000-4000-8000-0000000000ff';
const id = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
const [bookA, bookB, bookC, bookD, bookE] = [1, 2, 3, 4, 5].map((n) => id(n)) as [string, string, string, string, string];

// Pulled data is outside input: the fixture sends some of it incomplete or of the wrong type.
type Pulled = Omit<Partial<SyncRecord>, 'data'> & { data?: unknown };
const record = (type: SyncRecord['type'], recordId: string, bookId: string, extra: Pulled = {}): SyncRecord => ({
  type, id: recordId, bookId, data: null, deleted: false, updatedAt: 100, changeId: 'c-100', pending: false, ...(extra as Partial<SyncRecord>),
});
const card = (n: number, bookId: string, title = `Card ${n}`): MapNode => ({
  id: id(1000 + n), bookId, parentId: null, order: n, title, createdAt: 10, updatedAt: 10,
});
const shelfBook = (bookId: string, extra: Partial<Book> = {}): Book => ({
  id: bookId, title: `Book ${bookId.slice(-2)}`, filename: 'b.pdf', format: 'pdf', cover: 'local-cover', sha256: 'ab',
  size: 3, bytes: new ArrayBuffer(0), createdAt: 5, updatedAt: 50, ...extra,
});

/** This device's library: book A with many acknowledged-to-be cards, book B that the service deleted. */
async function localLibrary(cards: number): Promise<void> {
  await bindLibrary(owner);
  const cardsOfA = Array.from({ length: cards }, (_, n) => card(n, bookA));
  await commitChanges({
    nodes: cardsOfA,
    records: [
      record('book', bookA, bookA, { updatedAt: 50, changeId: 'a-50' }),
      ...cardsOfA.map((node) => record('node', node.id, bookA, { data: node, pending: true, changeId: `p-${node.id}` })),
    ],
    book: shelfBook(bookA, { filePath: 'books/a.bin', position: '3', progress: 0.3 }),
    expectedOwner: owner,
  });
  const cardOfB = card(5000, bookB);
  await commitChanges({
    nodes: [cardOfB],
    records: [record('node', cardOfB.id, bookB, { data: cardOfB })],
    book: shelfBook(bookB),
    expectedOwner: owner,
  });
  // A local edit newer than what the service sends back for it.
  const edited = card(7000, bookA, 'edited here');
  await commitChanges({
    nodes: [edited],
    records: [record('node', edited.id, bookA, { data: edited, updatedAt: 900, changeId: 'z', pending: true })],
    expectedOwner: owner,
  });
}

/** Echoed cards edited while the pull writes: the first, one amid them, the last. */
const editedDuring = (cards: number) => [0, 3 * Math.floor(cards / 6), 3 * Math.floor((cards - 1) / 3)];

/** Whether the service echoes back the nth card's pending record. */
const echoed = (n: number, echoEvery: number) => n % echoEvery === 0;

/** What the service answers: new books and their positions, renames, a deletion, acknowledgements, leftovers. */
function pulled(local: SyncRecord[], echoEvery: number): SyncRecord[] {
  const echoes = local
    .filter((r) => r.type === 'node' && r.pending && r.id !== card(7000, bookA).id)
    .filter((r) => echoed(Number(r.id.slice(-12)) - 1000, echoEvery))
    .map((r) => ({ ...r, pending: false }));
  const newCard = card(6000, bookC);
  return [
    ...echoes,
    record('node', card(7000, bookA).id, bookA, { data: card(7000, bookA, 'older remote'), updatedAt: 200 }),
    record('position', bookC, bookC, { data: { position: '12', progress: 0.5 }, updatedAt: 301 }),
    record('book', bookC, bookC, { data: { title: 'New C', filename: 'c.pdf', format: 'pdf', size: 9, createdAt: 7 }, updatedAt: 300 }),
    record('node', newCard.id, bookC, { data: newCard, updatedAt: 302 }),
    record('book', bookA, bookA, { data: { title: 'Renamed A', filename: 'a.pdf', format: 'pdf', sha256: 'cd' }, updatedAt: 400 }),
    record('position', bookA, bookA, { data: { position: '8', progress: '0.9' }, updatedAt: 401 }),
    record('book', bookB, bookB, { deleted: true, updatedAt: 500, changeId: 'gone' }),
    record('node', id(5001), bookB, { data: card(5001, bookB), updatedAt: 600 }),
    record('position', bookD, bookD, { data: { position: '1', progress: 0.1 }, updatedAt: 700 }),
    record('book', bookE, bookE, { data: { title: 'E', filename: 'e.mobi', format: 'mobi' }, updatedAt: 800 }),
  ];
}

async function libraryView() {
  return {
    owner: await readLibraryOwner(),
    books: (await listBooks()).map(({ bytes, ...book }) => ({ ...book, bytes: bytes.byteLength })),
    nodes: (await listAllNodes()).sort((a, b) => a.id.localeCompare(b.id)),
    records: await listSyncRecords(),
  };
}

type Writing = (decided: { remote: SyncRecord; local?: SyncRecord; decision: 'apply' | 'acknowledge' }[]) => Promise<void>;

const oneByOne: Writing = async (decided) => {
  for (const { remote, local, decision } of decided) {
    if (decision === 'apply') await applyRemoteRecord(remote, owner);
    else await acknowledgeRecord(local!, remote, owner);
  }
};

const inBatches: Writing = async (decided) => {
  const writer = createPullWriter(owner);
  for (const { remote, local, decision } of decided) {
    if (decision === 'apply') await writer.apply(remote);
    else await writer.acknowledge(local!, remote);
  }
  await writer.flush();
};

async function pullInto(write: Writing, cards: number, echoEvery: number) {
  await localLibrary(cards);
  const local = await listSyncRecords();
  const snapshot = new Map(local.map((r) => [`${r.type}:${r.id}`, r]));
  const decided = [];
  for (const remote of byTypeOrder(pulled(local, echoEvery))) {
    const before = snapshot.get(`${remote.type}:${remote.id}`);
    const decision = pullDecision(remote, before);
    if (decision !== 'skip') decided.push({ remote, local: before, decision });
  }
  // Edits made once the pull has decided: the guards, not the snapshot, must keep them.
  const during = editedDuring(cards).map((n) => card(n, bookA, 'edited during the pull'));
  await commitChanges({
    nodes: during,
    records: during.map((node) => record('node', node.id, bookA, { data: node, updatedAt: 950, changeId: 'during', pending: true })),
    expectedOwner: owner,
  });
  await write(decided);
  return libraryView();
}

const backends: { name: string; fresh: () => () => Promise<void> }[] = [
  {
    name: 'IndexedDB',
    fresh: () => {
      globalThis.indexedDB = new IDBFactory();
      return async () => undefined;
    },
  },
];
if (storeCliPath) {
  backends.push({
    name: 'native store',
    fresh: () => {
      globalThis.indexedDB = new IDBFactory();
      const host = installNativeStoreHost();
      return () => host.uninstall();
    },
  });
}

// A few cards keep a new book and its position in one batch; many spread the pull over several. The
// echoes come back in key order, so a batch reads them as one range; echoing only some leaves records
// of the range unasked for, and those beyond what a range read reaches are read one by one.
const sizes = [
  { cards: 30, echoEvery: 1 },
  { cards: WRITES_PER_BATCH + 120, echoEvery: 1 },
  { cards: WRITES_PER_BATCH + 120, echoEvery: 3 },
];

describe.each(backends)('a pull written in batches, $name', ({ fresh }) => {
  it.each(sizes)('leaves the library as writing each record by itself does, with $cards cards, every $echoEvery acknowledged', async ({ cards, echoEvery }) => {
    const views = [];
    for (const write of [oneByOne, inBatches]) {
      const done = fresh();
      try {
        views.push(await pullInto(write, cards, echoEvery));
      } finally {
        await done();
      }
    }
    const [alone, batched] = views;
    expect(batched).toEqual(alone);
    // The fixture reaches what it means to: across a batch boundary, a book and its position in one pull, a deletion.
    const during = editedDuring(cards);
    const stillPending = Array.from({ length: cards }, (_, n) => n).filter((n) => !echoed(n, echoEvery) || during.includes(n));
    expect(alone!.records.filter((r) => r.pending)).toEqual([
      ...stillPending.map((n) =>
        expect.objectContaining({ id: card(n, bookA).id, changeId: during.includes(n) ? 'during' : `p-${card(n, bookA).id}` }),
      ),
      expect.objectContaining({ id: card(7000, bookA).id, updatedAt: 900 }),
    ]);
    expect(alone!.books.map((b) => [b.id, b.title, b.position, b.cover])).toEqual([
      [bookA, 'Renamed A', '8', 'local-cover'],
      [bookC, 'New C', '12', undefined],
    ]);
    expect(alone!.nodes.filter((n) => n.bookId === bookB)).toEqual([]);
    // The native store commits each record of the one-by-one run through its harness.
  }, 120_000);
});

/**
 * Echoed cards of many books, in key order, so that one batch asks for most
 * books' records; two of those books are deleted here once the pull has
 * decided, one near the start of the books' range and one at its end, and
 * their cards must then be passed over.
 */
async function manyBooksPulledInto(write: Writing) {
  await bindLibrary(owner);
  const books = Array.from({ length: 90 }, (_, n) => id(100 + n));
  const withCards = books.filter((_, n) => n % 5 === 0);
  for (const bookId of books) {
    const cards = withCards.includes(bookId) ? [0, 1].map((n) => ({ ...card(n, bookId), id: `${bookId.slice(-3)}-card-${n}` })) : [];
    await commitChanges({
      nodes: cards,
      records: [
        record('book', bookId, bookId, { updatedAt: 50, changeId: `b-${bookId}` }),
        ...cards.map((node) => record('node', node.id, bookId, { data: node, pending: true, changeId: `p-${node.id}` })),
      ],
      book: shelfBook(bookId),
      expectedOwner: owner,
    });
  }
  const local = await listSyncRecords();
  const echoes = local.filter((r) => r.type === 'node').map((r) => ({ ...r, pending: false }));
  const decided = echoes.map((remote) => ({ remote, local: local.find((r) => r.id === remote.id), decision: 'acknowledge' as const }));
  for (const gone of [withCards[1]!, withCards[withCards.length - 1]!]) {
    await commitChanges({ records: [record('book', gone, gone, { deleted: true, updatedAt: 900, changeId: 'gone here', pending: true })], expectedOwner: owner });
  }
  await write(decided);
  return libraryView();
}

describe.each(backends)('a batch over the cards of many books, $name', ({ fresh }) => {
  it('passes over the cards of books deleted meanwhile, as writing each record by itself does', async () => {
    const views = [];
    for (const write of [oneByOne, inBatches]) {
      const done = fresh();
      try {
        views.push(await manyBooksPulledInto(write));
      } finally {
        await done();
      }
    }
    const [alone, batched] = views;
    expect(batched).toEqual(alone);
    expect(alone!.records.filter((r) => r.type === 'node' && r.pending).map((r) => r.bookId)).toEqual([id(105), id(105), id(185), id(185)]);
  }, 120_000);
});
