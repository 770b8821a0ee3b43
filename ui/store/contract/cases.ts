// One table of store-contract cases, run through the store client against the
// native store and the IndexedDB back-end. Each case returns an observation;
// `expected` holds for both back-ends unless the case names an intended
// difference with `native` / `browser` and says why.
import { expect } from 'vitest';
import { writeBookFile } from '../bookFiles';
import * as store from '../storeClient';
import type { Book } from '../types';
import { book, byteList, bytes, node, outcomeOf, record } from './fixtures';

export type Backend = 'native' | 'browser';

export interface ContractContext {
  backend: Backend;
  /** The book's content as the back-end keeps it: its bytes, or its book file. */
  content(book: Book | undefined): number[];
  /** Book files on disk (always empty in a plain browser). */
  bookFiles(): string[];
  /** The book record exactly as the back-end holds it, past the client's reshaping. */
  heldBook(id: string): Promise<unknown>;
}

export interface ContractCase {
  name: string;
  run: (ctx: ContractContext) => Promise<unknown>;
  expected?: unknown;
  native?: unknown;
  browser?: unknown;
  /** Why the back-ends differ, when they do. */
  difference?: string;
  /** Cases of an operation that exists on one back-end only. */
  only?: Backend;
}

const OWNER = '0123abcd-0000-4000-8000-0000000000ff';
const OTHER = '99999999-0000-4000-8000-000000000000';
const hostFile = expect.stringMatching(/^books\/[0-9a-f-]{36}-[0-9a-f-]{36}\.bin$/);
const hostBookFile = (bookId: string) => expect.stringMatching(new RegExp(`^books/${bookId}-[0-9a-f-]{36}\\.bin$`));

/** A book as it comes back, with its bytes as a list for comparison. */
function shown(found: Book | undefined) {
  if (!found) return found;
  return { ...found, bytes: byteList(found.bytes) };
}

async function storeTwoBooks() {
  await store.commitChanges({ book: book('b1') });
  await store.commitChanges({ nodes: [node('n1', 'b1')], book: book('b2') });
}

/** The database's shape as the browser built it, read without asking for a version. */
function browserSchema(): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open('tervalon-local');
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      const db = request.result;
      const tx = db.transaction([...db.objectStoreNames], 'readonly');
      const stores = [...db.objectStoreNames].map((name) => {
        const store = tx.objectStore(name);
        const indexes = [...store.indexNames].map((index) => {
          const found = store.index(index);
          return { name: index, keyPath: found.keyPath, unique: found.unique };
        });
        return { name, keyPath: store.keyPath, indexes };
      });
      db.close();
      resolve({ version: db.version, stores });
    };
  });
}

/** What is left once an unfinished book was taken away, whichever the back-end. */
const afterDiscard = {
  wholeKept: null,
  later: { error: 'The import was stopped before the book was complete' },
  found: undefined,
  books: ['b1'],
  nodes: ['n1'],
  records: ['node:n1'],
  unfinished: [],
};

export const contractCases: ContractCase[] = [
  {
    name: 'the first operation in a fresh browser creates the database with its stores, content apart from the records',
    only: 'browser',
    run: async () => {
      await store.listBooks();
      return browserSchema();
    },
    expected: {
      version: 4,
      stores: [
        { name: 'bookBytes', keyPath: null, indexes: [] },
        { name: 'books', keyPath: 'id', indexes: [] },
        { name: 'meta', keyPath: 'key', indexes: [] },
        { name: 'nodes', keyPath: 'id', indexes: [{ name: 'bookId', keyPath: 'bookId', unique: false }] },
        { name: 'syncRecords', keyPath: 'key', indexes: [] },
      ],
    },
  },
  {
    name: 'an empty library lists nothing and belongs to no account',
    run: async () => ({
      books: await store.listBooks(),
      book: await store.getBook('missing'),
      nodes: await store.listNodes('missing'),
      records: await store.listSyncRecords(),
      owner: await store.readLibraryOwner(),
    }),
    expected: { books: [], book: undefined, nodes: [], records: [], owner: null },
  },
  {
    name: 'a committed book with content reads back with that content',
    run: async (ctx) => {
      await store.commitChanges({ book: book('b1', { bytes: bytes([1, 2, 3]) }) });
      const found = await store.getBook('b1');
      const listed = await store.listBooks();
      const held = (await ctx.heldBook('b1')) as object;
      return {
        found: shown(found),
        listed: listed.map((b) => b.id),
        content: ctx.content(found),
        files: ctx.bookFiles().length,
        heldWithBytes: 'bytes' in held,
      };
    },
    difference: 'inside the host the content moves to a book file, the stored row has no bytes and every read book has empty bytes',
    native: {
      found: { ...book('b1'), bytes: [], filePath: hostFile },
      listed: ['b1'],
      content: [1, 2, 3],
      files: 1,
      heldWithBytes: false,
    },
    browser: { found: { ...book('b1'), bytes: [1, 2, 3] }, listed: ['b1'], content: [1, 2, 3], files: 0, heldWithBytes: true },
  },
  {
    name: 'books are listed newest first, equal stamps in ascending id order',
    run: async () => {
      for (const [id, updatedAt] of [['b2', 5], ['b3', 9], ['b1', 5]] as const) {
        await store.commitChanges({ book: book(id, { updatedAt }) });
      }
      const before = (await store.listBooks()).map((b) => b.id);
      await store.commitChanges({ book: book('b2', { updatedAt: 20 }) });
      return { before, after: (await store.listBooks()).map((b) => b.id) };
    },
    expected: { before: ['b3', 'b1', 'b2'], after: ['b2', 'b3', 'b1'] },
  },
  {
    name: 'nodes are stored without their layout position and listed per book in id order',
    run: async () => {
      await store.commitChanges({ nodes: [node('n2', 'b1', { position: { x: 1, y: 2 } }), node('n1', 'b1'), node('n3', 'b2')] });
      return store.listNodes('b1');
    },
    expected: [node('n1', 'b1'), node('n2', 'b1')],
  },
  {
    name: 'removed ids delete their nodes; an unknown id is no error',
    run: async () => {
      await store.commitChanges({ nodes: [node('n1', 'b1'), node('n2', 'b1')] });
      await store.commitChanges({ removedIds: ['n1', 'unknown'] });
      return (await store.listNodes('b1')).map((n) => n.id);
    },
    expected: ['n2'],
  },
  {
    name: 'sync records come back in key order, a node record without its data position',
    run: async () => {
      await store.commitChanges({
        records: [
          record('position', 'b1', 'b1', { data: { position: '3', progress: 0.5 } }),
          record('node', 'n1', 'b1', { data: node('n1', 'b1', { position: { x: 5, y: 5 } }) }),
          record('node', 'n0', 'b1', { deleted: true }),
          record('book', 'b1', 'b1'),
        ],
      });
      return store.listSyncRecords();
    },
    expected: [
      record('book', 'b1', 'b1'),
      record('node', 'n0', 'b1', { deleted: true }),
      record('node', 'n1', 'b1', { data: node('n1', 'b1') }),
      record('position', 'b1', 'b1', { data: { position: '3', progress: 0.5 } }),
    ],
  },
  {
    name: 'the ids of books and their nodes: all of them, or of the books asked for that exist',
    run: async () => {
      await storeTwoBooks();
      await store.commitChanges({ nodes: [node('n2', 'b1'), node('n3', 'b2')] });
      const sorted = (books: { id: string; nodeIds: string[] }[]) =>
        books.map((b) => ({ id: b.id, nodeIds: [...b.nodeIds].sort() })).sort((a, b) => a.id.localeCompare(b.id));
      return { all: sorted(await store.listItemIds()), asked: sorted(await store.listItemIds(['b2', 'gone', 'b2'])) };
    },
    expected: {
      all: [
        { id: 'b1', nodeIds: ['n1', 'n2'] },
        { id: 'b2', nodeIds: ['n3'] },
      ],
      asked: [{ id: 'b2', nodeIds: ['n3'] }],
    },
  },
  {
    name: 'a library with no owner refuses every write that names one, and writes nothing',
    run: async () => {
      await storeTwoBooks();
      const outcomes = {
        commit: await outcomeOf(store.commitChanges({ nodes: [node('n9', 'b1')], expectedOwner: OWNER })),
        deleteBook: await outcomeOf(store.deleteBookAndNodes('b1', undefined, OWNER)),
        clear: await outcomeOf(store.clearLibrary(OWNER)),
        attach: await outcomeOf(store.attachBookFile(book('b1'), bytes([9]), undefined, OWNER)),
      };
      return { outcomes, books: (await store.listBooks()).map((b) => b.id), nodes: (await store.listNodes('b1')).length };
    },
    difference: 'the native store answers every refused owner with one sentence; the browser names the operation',
    native: {
      outcomes: {
        commit: { error: 'Local library account changed before saving' },
        deleteBook: { error: 'Local library account changed before saving' },
        clear: { error: 'Local library account changed before saving' },
        attach: { error: 'Local library account changed before saving' },
      },
      books: ['b1', 'b2'],
      nodes: 1,
    },
    browser: {
      outcomes: {
        commit: { error: 'Local library account changed before saving' },
        deleteBook: { error: 'Local library account changed before deletion' },
        clear: { error: 'Local library account changed during cleanup' },
        attach: { error: 'Local library account changed during download' },
      },
      books: ['b1', 'b2'],
      nodes: 1,
    },
  },
  {
    name: 'a refused commit of a book with content leaves no book file behind',
    run: async (ctx) => {
      const outcome = await outcomeOf(store.commitChanges({ book: book('b1', { bytes: bytes([1]) }), expectedOwner: OWNER }));
      return { outcome, books: await store.listBooks(), files: ctx.bookFiles() };
    },
    expected: { outcome: { error: 'Local library account changed before saving' }, books: [], files: [] },
  },
  {
    name: 'binding checks the id, accepts the same account again and refuses another',
    run: async () => ({
      short: await outcomeOf(store.bindLibrary(OWNER.slice(1))),
      notHex: await outcomeOf(store.bindLibrary(`g${OWNER.slice(1)}`)),
      first: await outcomeOf(store.bindLibrary(OWNER.toUpperCase())),
      again: await outcomeOf(store.bindLibrary(OWNER.toUpperCase())),
      other: await outcomeOf(store.bindLibrary(OTHER)),
      owner: await store.readLibraryOwner(),
      write: await outcomeOf(store.commitChanges({ book: book('b1'), expectedOwner: OWNER.toUpperCase() })),
      wrongWrite: await outcomeOf(store.commitChanges({ book: book('b2'), expectedOwner: OWNER })),
    }),
    expected: {
      short: { error: 'Invalid Tervalon account ID' },
      notHex: { error: 'Invalid Tervalon account ID' },
      first: { ok: undefined },
      again: { ok: undefined },
      other: { error: 'This local library belongs to another Tervalon account' },
      owner: OWNER.toUpperCase(),
      write: { ok: undefined },
      wrongWrite: { error: 'Local library account changed before saving' },
    },
  },
  {
    name: 'an empty expected owner',
    run: async () => outcomeOf(store.commitChanges({ book: book('b1'), expectedOwner: '' })),
    difference: 'the native store checks any text; the browser counts the empty text as no owner',
    native: { error: 'Local library account changed before saving' },
    browser: { ok: undefined },
  },
  {
    name: 'clearing a bound library empties it and leaves it unbound',
    run: async () => {
      await store.bindLibrary(OWNER);
      await store.commitChanges({
        nodes: [node('n1', 'b1')],
        records: [record('book', 'b1', 'b1')],
        book: book('b1'),
        expectedOwner: OWNER,
      });
      await store.clearLibrary(OWNER);
      return {
        owner: await store.readLibraryOwner(),
        books: await store.listBooks(),
        nodes: await store.listNodes('b1'),
        records: await store.listSyncRecords(),
      };
    },
    expected: { owner: null, books: [], nodes: [], records: [] },
  },
  {
    name: 'deleting a book with a tombstone removes its nodes and turns its other records into deleted ones',
    run: async () => {
      await store.commitChanges({
        nodes: [node('n1', 'b1'), node('n2', 'b1'), node('n3', 'b2')],
        records: [
          record('node', 'n1', 'b1', { updatedAt: 50 }),
          record('position', 'b1', 'b1', { updatedAt: 500, data: { position: '', progress: 0 } }),
          record('node', 'n3', 'b2', { updatedAt: 50 }),
        ],
        book: book('b1'),
      });
      const tombstone = record('book', 'b1', 'b1', { deleted: true, updatedAt: 100, changeId: 'tomb' });
      await store.deleteBookAndNodes('b1', tombstone);
      return {
        book: await store.getBook('b1'),
        nodesOfBook: await store.listNodes('b1'),
        nodesOfOther: (await store.listNodes('b2')).map((n) => n.id),
        records: await store.listSyncRecords(),
      };
    },
    expected: {
      book: undefined,
      nodesOfBook: [],
      nodesOfOther: ['n3'],
      records: [
        record('book', 'b1', 'b1', { deleted: true, updatedAt: 100, changeId: 'tomb' }),
        record('node', 'n1', 'b1', { deleted: true, updatedAt: 100, changeId: 'tomb', pending: false }),
        record('node', 'n3', 'b2', { updatedAt: 50 }),
        record('position', 'b1', 'b1', { deleted: true, updatedAt: 500, changeId: 'tomb', pending: false }),
      ],
    },
  },
  {
    name: 'deleting a book without a tombstone leaves its records alone',
    run: async () => {
      await store.commitChanges({ nodes: [node('n1', 'b1')], records: [record('node', 'n1', 'b1')], book: book('b1') });
      await store.deleteBookAndNodes('b1');
      return { book: await store.getBook('b1'), nodes: await store.listNodes('b1'), records: await store.listSyncRecords() };
    },
    expected: { book: undefined, nodes: [], records: [record('node', 'n1', 'b1')] },
  },
  {
    name: 'attaching a downloaded file to a stored book',
    run: async (ctx) => {
      await store.commitChanges({ book: book('b1') });
      const attached = await store.attachBookFile(book('b1'), bytes([7, 8, 9]));
      const stored = await store.getBook('b1');
      return { attached: shown(attached), stored: shown(stored), content: ctx.content(stored) };
    },
    difference: 'inside the host the bytes go to a new book file named after the book; the browser keeps them in the record',
    native: {
      attached: { ...book('b1'), bytes: [7, 8, 9], filePath: expect.stringMatching(/^books\/b1-[0-9a-f-]{36}\.bin$/) },
      stored: { ...book('b1'), bytes: [], filePath: expect.stringMatching(/^books\/b1-/) },
      content: [7, 8, 9],
    },
    browser: {
      attached: { ...book('b1'), bytes: [7, 8, 9] },
      stored: { ...book('b1'), bytes: [7, 8, 9] },
      content: [7, 8, 9],
    },
  },
  {
    name: 'attaching with a given file path records that path',
    run: async () => {
      await store.commitChanges({ book: book('b1') });
      const attached = await store.attachBookFile(book('b1'), bytes([7]), 'books/given.bin');
      return { attached: shown(attached), stored: shown(await store.getBook('b1')) };
    },
    expected: {
      attached: { ...book('b1'), bytes: [7], filePath: 'books/given.bin' },
      stored: { ...book('b1'), bytes: [], filePath: 'books/given.bin' },
    },
  },
  {
    name: 'attaching to a changed or deleted book is refused and leaves no file behind',
    run: async (ctx) => {
      await store.commitChanges({ book: book('b1') });
      return {
        changed: await outcomeOf(store.attachBookFile(book('b1', { size: 4 }), bytes([1]))),
        format: await outcomeOf(store.attachBookFile(book('b1', { format: 'epub' }), bytes([1]))),
        deleted: await outcomeOf(store.attachBookFile(book('gone'), bytes([1]))),
        stored: shown(await store.getBook('b1')),
        files: ctx.bookFiles(),
      };
    },
    expected: {
      changed: { error: 'Book source metadata changed during download' },
      format: { error: 'Book source metadata changed during download' },
      deleted: { error: 'Book was deleted during download' },
      stored: { ...book('b1'), bytes: [] },
      files: [],
    },
  },
  {
    name: "a refused attach leaves the caller's own book file to the caller",
    only: 'native',
    run: async (ctx) => {
      const path = await writeBookFile('gone', bytes([4]));
      const outcome = await outcomeOf(store.attachBookFile(book('gone'), bytes([4]), path));
      return { outcome, files: ctx.bookFiles(), kept: ctx.bookFiles().includes(path) };
    },
    expected: { outcome: { error: 'Book was deleted during download' }, files: [hostBookFile('gone')], kept: true },
  },
  {
    name: 'a remote guard applies or skips the whole commit',
    run: async () => {
      const local = record('node', 'n1', 'b1', { updatedAt: 200, changeId: 'm' });
      await store.commitChanges({ records: [local, record('book', 'gone', 'gone', { deleted: true, updatedAt: 5 })] });
      const attempt = async (guard: ReturnType<typeof record>, id: string) => {
        await store.commitChanges({ nodes: [node(id, 'b1')], records: [guard], remoteGuard: guard });
        return (await store.listNodes('b1')).some((n) => n.id === id);
      };
      return {
        olderGuard: await attempt(record('node', 'n1', 'b1', { updatedAt: 100, changeId: 'z' }), 'a'),
        equalStampSmallerChange: await attempt(record('node', 'n1', 'b1', { updatedAt: 200, changeId: 'a' }), 'b'),
        identical: await attempt(record('node', 'n1', 'b1', { updatedAt: 200, changeId: 'm' }), 'c'),
        equalStampGreaterChange: await attempt(record('node', 'n1', 'b1', { updatedAt: 200, changeId: 'n' }), 'd'),
        newerGuard: await attempt(record('node', 'n1', 'b1', { updatedAt: 300, changeId: 'a' }), 'e'),
        revivesDeletedBook: await attempt(record('book', 'gone', 'gone', { updatedAt: 900 }), 'f'),
        deletesDeletedBook: await attempt(record('book', 'gone', 'gone', { updatedAt: 900, deleted: true }), 'g'),
        nodeOfDeletedBook: await attempt(record('node', 'x', 'gone', { updatedAt: 900 }), 'h'),
        newNode: await attempt(record('node', 'fresh', 'b1', { updatedAt: 1 }), 'i'),
      };
    },
    expected: {
      olderGuard: false,
      equalStampSmallerChange: false,
      identical: true,
      equalStampGreaterChange: true,
      newerGuard: true,
      revivesDeletedBook: false,
      deletesDeletedBook: true,
      nodeOfDeletedBook: false,
      newNode: true,
    },
  },
  {
    name: 'a guarded book change keeps what only this device knows',
    run: async () => {
      const local = book('b1', { title: 'Local', filePath: 'books/b1.bin', position: '3', progress: 0.25 });
      await store.commitChanges({ book: local });
      const incoming = book('b1', { title: 'Remote', position: '9', progress: 0.9, updatedAt: 50 });
      await store.commitChanges({ book: incoming, remoteGuard: record('book', 'b1', 'b1', { updatedAt: 50 }) });
      const afterBook = shown(await store.getBook('b1'));
      const moved = book('b1', { title: 'Ignored', position: '7', progress: 0.7, updatedAt: 60 });
      await store.commitChanges({ book: moved, remoteGuard: record('position', 'b1', 'b1', { updatedAt: 60 }) });
      const afterPosition = shown(await store.getBook('b1'));
      const stranger = book('b9', { position: '1' });
      await store.commitChanges({ records: [record('book', 'b9', 'b9')], book: stranger, remoteGuard: record('position', 'b9', 'b9') });
      return { afterBook, afterPosition, stranger: await store.getBook('b9'), records: (await store.listSyncRecords()).length };
    },
    expected: {
      afterBook: { ...book('b1', { title: 'Remote', updatedAt: 50 }), filePath: 'books/b1.bin', position: '3', progress: 0.25, bytes: [] },
      afterPosition: { ...book('b1', { title: 'Remote', updatedAt: 50 }), filePath: 'books/b1.bin', position: '7', progress: 0.7, bytes: [] },
      stranger: undefined,
      records: 0,
    },
  },
  {
    name: 'a commit that fails part-way leaves nothing of it written',
    run: async () => {
      const bad = { ...node('n2', 'b1'), id: undefined } as unknown as ReturnType<typeof node>;
      const outcome = await outcomeOf(store.commitChanges({
        nodes: [node('n1', 'b1'), bad],
        records: [record('book', 'b1', 'b1')],
        book: book('b1'),
      }));
      return { failed: 'error' in outcome, books: await store.listBooks(), nodes: await store.listNodes('b1'), records: await store.listSyncRecords() };
    },
    expected: { failed: true, books: [], nodes: [], records: [] },
  },
  {
    name: 'a book stored in batches is in no listing until its last batch lands, then whole',
    run: async () => {
      const batch = (step: 'begin' | 'continue' | 'complete', n: string, first = false) =>
        store.commitChanges({
          nodes: [node(n, 'b2')],
          records: [record('node', n, 'b2'), ...(first ? [record('book', 'b2', 'b2')] : [])],
          ...(first ? { book: book('b2', { bytes: bytes([7]) }) } : {}),
          importBatch: { bookId: 'b2', step },
        });
      await store.commitChanges({ nodes: [node('n1', 'b1')], records: [record('node', 'n1', 'b1')], book: book('b1') });
      const listings = async () => ({
        books: (await store.listBooks()).map((b) => b.id),
        summaries: (await store.listBookSummaries()).map((b) => b.id),
        items: await store.listItemIds(),
        allNodes: (await store.listAllNodes()).map((n) => n.id),
        nodes: (await store.listNodes('b2')).map((n) => n.id),
        records: (await store.listSyncRecords()).map((r) => `${r.type}:${r.id}`),
        unfinished: await store.listUnfinishedBooks(),
      });
      await batch('begin', 'n2', true);
      await batch('continue', 'n3');
      const during = await listings();
      await batch('complete', 'n4');
      return { during, after: await listings() };
    },
    expected: {
      during: {
        books: ['b1'],
        summaries: ['b1'],
        items: [{ id: 'b1', nodeIds: ['n1'] }],
        allNodes: ['n1'],
        nodes: [],
        records: ['node:n1'],
        unfinished: ['b2'],
      },
      after: {
        books: ['b1', 'b2'],
        summaries: ['b1', 'b2'],
        items: [{ id: 'b1', nodeIds: ['n1'] }, { id: 'b2', nodeIds: ['n2', 'n3', 'n4'] }],
        allNodes: ['n1', 'n2', 'n3', 'n4'],
        nodes: ['n2', 'n3', 'n4'],
        records: ['book:b2', 'node:n1', 'node:n2', 'node:n3', 'node:n4'],
        unfinished: [],
      },
    },
  },
  {
    name: 'an unfinished book is taken away with all it stored and no tombstone; its later batches fail; a whole book stays',
    run: async (ctx) => {
      await store.commitChanges({ nodes: [node('n1', 'b1')], records: [record('node', 'n1', 'b1')], book: book('b1', { bytes: bytes([1]) }) });
      await store.commitChanges({
        nodes: [node('n2', 'b2')],
        records: [record('node', 'n2', 'b2'), record('book', 'b2', 'b2')],
        book: book('b2', { bytes: bytes([2, 2]) }),
        importBatch: { bookId: 'b2', step: 'begin' },
      });
      const files = ctx.bookFiles().length;
      const discarded = await store.discardUnfinishedBook('b2');
      const wholeKept = await store.discardUnfinishedBook('b1');
      const later = await outcomeOf(
        store.commitChanges({ nodes: [node('n3', 'b2')], records: [record('node', 'n3', 'b2')], importBatch: { bookId: 'b2', step: 'complete' } }),
      );
      return {
        files,
        discarded,
        wholeKept,
        later,
        found: await store.getBook('b2'),
        books: (await store.listBooks()).map((b) => b.id),
        nodes: (await store.listAllNodes()).map((n) => n.id),
        records: (await store.listSyncRecords()).map((r) => `${r.type}:${r.id}`),
        unfinished: await store.listUnfinishedBooks(),
      };
    },
    difference: 'inside the host each book has a file of its own, which the caller removes; a browser holds the content in the store',
    native: { ...afterDiscard, files: 2, discarded: hostFile },
    browser: { ...afterDiscard, files: 0, discarded: null },
  },
  {
    name: 'a batch runs its steps in order, each as it would run alone',
    run: async () => {
      await store.bindLibrary(OWNER);
      const older = record('node', 'n1', 'b1', { updatedAt: 200, pending: false });
      const pending = record('node', 'n2', 'b1', { updatedAt: 50, changeId: 'c2' });
      await store.commitChanges({
        nodes: [node('n1', 'b1', { title: 'local' }), node('n2', 'b1')],
        records: [older, pending],
        expectedOwner: OWNER,
      });
      const bookGuard = record('book', 'b1', 'b1', { updatedAt: 40, pending: false });
      const positionGuard = record('position', 'b1', 'b1', { updatedAt: 41, pending: false });
      const staleNode = record('node', 'n1', 'b1', { updatedAt: 100, pending: false });
      const tombstone = record('book', 'gone', 'gone', { deleted: true, updatedAt: 60, pending: false });
      const lateNode = record('node', 'n9', 'gone', { updatedAt: 900, pending: false });
      const applied = await store.commitBatch(
        [
          { nodes: [], removedIds: [], records: [bookGuard], book: book('b1', { updatedAt: 40 }), remoteGuard: bookGuard },
          // Reads the book the step before wrote: only its position changes.
          { nodes: [], removedIds: [], records: [positionGuard], book: book('b1', { title: 'ignored', position: '7', progress: 0.5 }), remoteGuard: positionGuard },
          { nodes: [node('n1', 'b1', { title: 'stale' })], removedIds: [], records: [staleNode], remoteGuard: staleNode },
          { nodes: [], removedIds: [], records: [{ ...pending, pending: false }], remoteGuard: { ...pending, pending: false } },
          { deleteBook: 'gone', tombstone },
          { nodes: [node('n9', 'gone')], removedIds: [], records: [lateNode], remoteGuard: lateNode },
        ],
        OWNER,
      );
      const found = await store.getBook('b1');
      return {
        applied,
        book: { title: found?.title, position: found?.position, progress: found?.progress },
        nodes: (await store.listNodes('b1')).map((n) => [n.id, n.title]),
        lateNodes: (await store.listNodes('gone')).length,
        records: (await store.listSyncRecords()).map((r) => [`${r.type}:${r.id}`, r.updatedAt, r.pending, r.deleted]),
      };
    },
    expected: {
      applied: [true, true, false, true, true, false],
      book: { title: 'Title b1', position: '7', progress: 0.5 },
      nodes: [['n1', 'local'], ['n2', 'Node n2']],
      lateNodes: 0,
      records: [
        ['book:b1', 40, false, false],
        ['book:gone', 60, false, true],
        ['node:n1', 200, false, false],
        ['node:n2', 50, false, false],
        ['position:b1', 41, false, false],
      ],
    },
  },
  {
    name: 'a batch that fails part-way, or names another owner, leaves none of its steps written',
    run: async () => {
      await store.bindLibrary(OWNER);
      const bad = { ...node('n2', 'b1'), id: undefined } as unknown as ReturnType<typeof node>;
      const failing = await outcomeOf(
        store.commitBatch([{ nodes: [node('n1', 'b1')], removedIds: [], records: [record('node', 'n1', 'b1')] }, { nodes: [bad], removedIds: [], records: [] }], OWNER),
      );
      const stranger = await outcomeOf(store.commitBatch([{ nodes: [node('n3', 'b1')], removedIds: [], records: [] }], OTHER));
      return { failed: 'error' in failing, stranger, nodes: await store.listNodes('b1'), records: await store.listSyncRecords() };
    },
    expected: { failed: true, stranger: { error: 'Local library account changed before saving' }, nodes: [], records: [] },
  },
  {
    name: 'a removed id that is not a text',
    run: async () => {
      await store.commitChanges({ nodes: [node('n1', 'b1')] });
      const outcome = await outcomeOf(store.commitChanges({ nodes: [node('n2', 'b1')], removedIds: [5 as unknown as string] }));
      return { outcome, nodes: (await store.listNodes('b1')).map((n) => n.id) };
    },
    difference: 'the browser back-end has no argument checks: IndexedDB takes a number as a key',
    native: { outcome: { error: 'Invalid node ID' }, nodes: ['n1'] },
    browser: { outcome: { ok: undefined }, nodes: ['n1', 'n2'] },
  },
  {
    name: 'the stored session row is written, read and removed',
    only: 'native',
    run: async () => {
      const none = await store.readStoredSession();
      await store.writeStoredSession('{"userId":"u"}');
      const written = await store.readStoredSession();
      await store.writeStoredSession(null);
      await store.writeStoredSession(null);
      return { none, written, removed: await store.readStoredSession() };
    },
    expected: { none: null, written: '{"userId":"u"}', removed: null },
  },
];
