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

/** What the service answers: new books and their positions, renames, a deletion, acknowledgements, leftovers. */
function pulled(local: SyncRecord[]): SyncRecord[] {
  const echoes = local.filter((r) => r.type === 'node' && r.pending && r.id !== card(7000, bookA).id).map((r) => ({ ...r, pending: false }));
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

async function pullInto(write: Writing, cards: number) {
  await localLibrary(cards);
  const local = await listSyncRecords();
  const snapshot = new Map(local.map((r) => [`${r.type}:${r.id}`, r]));
  const decided = [];
  for (const remote of byTypeOrder(pulled(local))) {
    const before = snapshot.get(`${remote.type}:${remote.id}`);
    const decision = pullDecision(remote, before);
    if (decision !== 'skip') decided.push({ remote, local: before, decision });
  }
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

// A few cards keep a new book and its position in one batch; many spread the pull over several.
const sizes = [{ cards: 30 }, { cards: WRITES_PER_BATCH + 120 }];

describe.each(backends)('a pull written in batches, $name', ({ fresh }) => {
  it.each(sizes)('leaves the library as writing each record by itself does, with $cards cards acknowledged', async ({ cards }) => {
    const views = [];
    for (const write of [oneByOne, inBatches]) {
      const done = fresh();
      try {
        views.push(await pullInto(write, cards));
      } finally {
        await done();
      }
    }
    const [alone, batched] = views;
    expect(batched).toEqual(alone);
    // The fixture reaches what it means to: across a batch boundary, a book and its position in one pull, a deletion.
    expect(alone!.records.filter((r) => r.pending)).toEqual([expect.objectContaining({ id: card(7000, bookA).id, updatedAt: 900 })]);
    expect(alone!.books.map((b) => [b.id, b.title, b.position, b.cover])).toEqual([
      [bookA, 'Renamed A', '8', 'local-cover'],
      [bookC, 'New C', '12', undefined],
    ]);
    expect(alone!.nodes.filter((n) => n.bookId === bookB)).toEqual([]);
    // The native store commits each record of the one-by-one run through its harness.
  }, 120_000);
});
