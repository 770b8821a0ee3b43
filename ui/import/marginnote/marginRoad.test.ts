// The MarginNote road of the Add book action: a package of real documents
// through the pipeline, in a plain browser (fake IndexedDB) and inside the
// host (the shared fake bridge), with the open check and covers replaced.
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { marginPackage, sqlEngine, type DatabaseRows } from '../../../e2e/fixtures/margin-packages.mjs';
import { listBooks, listNodes } from '../../store/storeClient';
import type { Book, MapNode } from '../../store/types';
import { installFakeBridge, uninstallFakeBridge, type FakeBridge } from '../../testing/fakeBridge';
import { createImportPipeline, type ImportHost } from '../importPipeline';
import { nodeRealmBuffer } from '../testing/nodeRealm';
import { makeRealDocuments, type RealDocuments } from '../testing/realDocuments';
import { createMarginPackageRoad } from './marginRoad';

vi.mock('pdfjs-dist', () => import('pdfjs-dist/legacy/build/pdf.mjs'));
vi.mock('./sqlEngine', () => ({ loadSqlEngine: () => sqlEngine() }));
const fakes = vi.hoisted(() => ({ events: [] as string[], beforePrepare: () => {} }));
vi.mock('../importChecks', () => ({
  // A copy in a buffer of Node's own realm, as the engines hand theirs: Node's SHA-256 refuses the test realm's.
  prepareImportDocument: async (bytes: ArrayBuffer) => {
    fakes.beforePrepare();
    const copy = Buffer.from(new Uint8Array(bytes));
    return copy.buffer.slice(copy.byteOffset, copy.byteOffset + copy.byteLength);
  },
}));
vi.mock('../covers', () => ({ makeCover: async () => 'data:image/jpeg;base64,/9j/' }));
vi.mock('../../diagnostics/analytics', () => ({ analytics: { event: (name: string) => fakes.events.push(name) } }));

let documents: RealDocuments;
beforeAll(async () => {
  documents = makeRealDocuments();
  globalThis.pdfjsWorker = await import('pdfjs-dist/legacy/build/pdf.worker.mjs');
}, 120_000);

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  fakes.events = [];
  fakes.beforePrepare = () => {};
});

function fakeApp() {
  const app = {
    generation: 0,
    notices: [] as string[],
    listed: [] as Book[],
    opened: [] as { book: Book; nodes: MapNode[] }[],
    syncs: 0,
  };
  const host: ImportHost = {
    ready: () => true,
    importing: () => false,
    setImporting: () => {},
    sessionGeneration: () => app.generation,
    userId: () => null,
    bookList: () => app.listed,
    showNotice: (text) => app.notices.push(text),
    fileInput: () => null,
    openBook: async () => {},
    showImportedBook: () => {
      throw new Error('The MarginNote road lists and opens books itself');
    },
    syncBook: () => {},
  };
  const road = createMarginPackageRoad({
    listBook: (book) => app.listed.unshift(book),
    openListedBook: (book, nodes) => app.opened.push({ book, nodes }),
    syncLibrary: () => {
      app.syncs += 1;
    },
  });
  const pipeline = createImportPipeline(host, { createMainRoot: () => { throw new Error('unused'); }, roads: { marginpkg: road } });
  return { app, pipeline };
}

const source = (name: string, file: string) => ({ name, bytes: new Uint8Array(documents.bytes(file)) });
const threeDocuments: DatabaseRows = {
  notes: [
    { ZNOTEID: 'p', ZNOTETITLE: 'PDF note', ZBOOKMD5: 'P' },
    { ZNOTEID: 'e', ZNOTETITLE: 'EPUB note', ZBOOKMD5: 'E' },
    { ZNOTEID: 'b', ZNOTETITLE: 'Broken note', ZBOOKMD5: 'B' },
  ],
  configs: [{ ZTITLE: 'usrguide', ZMD5: 'P' }, { ZTITLE: 'debian-reference', ZMD5: 'E' }, { ZTITLE: 'broken', ZMD5: 'B' }],
};
const threeEntries = () => [source('usrguide.pdf', 'usrguide.pdf'), { name: 'broken.epub', text: 'not an EPUB' }, source('debian-reference.epub', 'debian-reference.epub')];

async function packageBytes(database: DatabaseRows, entries: { name: string; bytes?: Uint8Array; text?: string }[]) {
  return (await marginPackage({ database, entries })).buffer as ArrayBuffer;
}

describe('importing a MarginNote package in a plain browser', () => {
  it('commits each book with its notes, opens the first and names the document that failed', async () => {
    const { app, pipeline } = fakeApp();
    await pipeline.importDocument('Study.MarginPkg', await packageBytes(threeDocuments, threeEntries()));

    expect(app.notices).toEqual([
      'Importing books: 1/3',
      'Importing books: 2/3',
      'Imported 2 books. These files could not be imported: broken.epub',
    ]);
    expect(app.listed.map((book) => book.title)).toEqual(['debian-reference', 'usrguide']);
    expect(app.opened).toHaveLength(1);
    const [{ book, nodes }] = app.opened as [{ book: Book; nodes: MapNode[] }];
    expect(book.title).toBe('usrguide');
    expect(book.bytes.byteLength).toBe(documents.bytes('usrguide.pdf').byteLength);
    expect(nodes.map((node) => node.title)).toEqual(['usrguide', 'PDF note']);
    expect(app.syncs).toBe(1);
    expect(fakes.events).toEqual(['book_imported', 'book_imported']);

    const stored = await listBooks();
    expect(stored.map((stored) => stored.title).sort()).toEqual(['debian-reference', 'usrguide']);
    for (const book of stored) expect(book.sha256).toMatch(/^[0-9a-f]{64}$/);
    const epub = stored.find((stored) => stored.format === 'epub')!;
    expect((await listNodes(epub.id)).map((node) => node.title).sort()).toEqual(['EPUB note', 'debian-reference']);
    expect(new Set((await listNodes(epub.id)).map((node) => node.updatedAt)).size).toBe(1);
  }, 60_000);

  it.each<[string, DatabaseRows, { name: string; text?: string; file?: string }[], string]>([
    ['everything imported', { notes: [{ ZNOTEID: 'a', ZBOOKMD5: 'P' }], configs: [{ ZTITLE: 'usrguide', ZMD5: 'P' }] }, [{ name: 'usrguide.pdf', file: 'usrguide.pdf' }], 'Imported 1 books.'],
    ['notes and files left out', { notes: [{ ZNOTEID: 'a', ZBOOKMD5: 'P' }, { ZNOTEID: 'b', ZBOOKMD5: 'X' }], configs: [{ ZTITLE: 'usrguide', ZMD5: 'P' }, { ZTITLE: 'gone', ZMD5: 'X' }] },
      [{ name: 'usrguide.pdf', file: 'usrguide.pdf' }, { name: 'readme.txt', text: 'x' }], 'Imported 1 books. 1 notes without supported source files and 1 other files were not imported.'],
    ['nothing imported', { notes: [] }, [{ name: 'broken.epub', text: 'x' }], 'Imported 0 books. These files could not be imported: broken.epub'],
  ])('sums up %s', async (_, database, entries, summary) => {
    const { app, pipeline } = fakeApp();
    await pipeline.importDocument('Study.marginpkg', await packageBytes(database, entries.map(({ name, text, file }) => (file ? source(name, file) : { name, text: text! }))));
    expect(app.notices.at(-1)).toBe(summary);
  }, 60_000);

  it('shows the one message of a package it cannot read', async () => {
    const { app, pipeline } = fakeApp();
    await pipeline.importDocument('Study.marginpkg', new TextEncoder().encode('not a zip').buffer as ArrayBuffer);
    expect(app.notices).toEqual([
      'Import failed: This MarginNote package could not be imported. Check that it includes supported source books and a valid note hierarchy.',
    ]);
  });
});

describe('importing a MarginNote package inside the host', () => {
  let bridge: FakeBridge;
  let files: Map<string, Uint8Array>;
  let commitError: string | null;
  beforeEach(() => {
    files = new Map();
    commitError = null;
    bridge = installFakeBridge({
      'plugin:fs|mkdir': () => null,
      'plugin:fs|write_file': (bytes, options) => {
        files.set(options!.headers!['Tervalon-Path']!, new Uint8Array(bytes as ArrayBuffer));
        return null;
      },
      'plugin:fs|remove': (payload) => {
        files.delete((payload as { path: string }).path);
        return null;
      },
      local_storage: (payload) => {
        const { action } = payload as { action: string };
        if (action === 'get') return { key: 'indexeddb-migrated', value: true };
        if (commitError) throw commitError;
        return null;
      },
    });
  });
  afterEach(uninstallFakeBridge);

  it('writes each book to its own file, lists it without bytes and removes the file of a book whose commit failed', async () => {
    const { app, pipeline } = fakeApp();
    fakes.beforePrepare = () => {
      // The second book's commit fails: the disk is full.
      if (files.size === 1) commitError = 'No space left on device';
    };
    await pipeline.importDocument('Study.marginpkg', await packageBytes(threeDocuments, threeEntries()));
    expect(app.notices.at(-1)).toBe('Imported 1 books. These files could not be imported: broken.epub, debian-reference.epub');
    const [listed] = app.listed;
    expect([...files.keys()]).toEqual([listed!.filePath]);
    expect(listed!.filePath).toMatch(new RegExp(`^books/${listed!.id}-[0-9a-f-]{36}\\.bin$`));
    expect(listed!.bytes.byteLength).toBe(0);
    expect(app.opened[0]!.book.bytes.byteLength).toBeGreaterThan(0);
    expect(bridge.commands().filter((cmd) => cmd === 'plugin:fs|remove')).toHaveLength(1);
  }, 60_000);

  it('takes a picked package through a copy the host refuses past 1 GiB, and removes the copy once the books are in', async () => {
    const picked = '/home/reader/Study.marginpkg';
    let packageFile = new Uint8Array(await packageBytes(threeDocuments, threeEntries()));
    let hostRefuses = false;
    bridge.handlers.import_native_document = (payload) => {
      const { id, maxBytes } = payload as { id: string; maxBytes?: number };
      expect(maxBytes).toBe(1_073_741_824);
      if (hostRefuses) throw 'The document is larger than its import allows';
      files.set(`books/${id}.bin`, packageFile.slice());
      return [`books/${id}.bin`, packageFile.byteLength, 'ab'.repeat(32)];
    };
    bridge.handlers.book_file_size = (payload) => files.get((payload as { path: string }).path)!.byteLength;
    bridge.handlers.read_book_range = (payload) => {
      const { path, offset, length } = payload as { path: string; offset: number; length: number };
      return nodeRealmBuffer(files.get(path)!.subarray(offset, offset + length));
    };
    const { app, pipeline } = fakeApp();
    await pipeline.importDocument('Study.marginpkg', picked);
    expect(app.notices.at(-1)).toBe('Imported 2 books. These files could not be imported: broken.epub');
    expect([...files.keys()].sort()).toEqual(app.listed.map((book) => book.filePath).sort());
    const reads = bridge.calls.filter((call) => call.cmd === 'read_book_range').map((call) => (call.payload as { path: string }).path);
    expect(reads.every((path) => path.startsWith('books/'))).toBe(true);

    hostRefuses = true;
    packageFile = new Uint8Array(0);
    await pipeline.importDocument('Study.marginpkg', picked);
    expect(app.notices.at(-1)).toBe('Import failed: This MarginNote package is too large to import.');
    expect(files.size).toBe(2);
  }, 60_000);

  it('keeps the books committed before a sign-out and ends without a word, leaving no file of the rest', async () => {
    const { app, pipeline } = fakeApp();
    fakes.beforePrepare = () => {
      if (files.size === 1) app.generation += 1;
    };
    await pipeline.importDocument('Study.marginpkg', await packageBytes(threeDocuments, threeEntries()));
    expect(app.notices).toEqual(['Importing books: 1/3']);
    expect(app.listed.map((book) => book.title)).toEqual(['usrguide']);
    expect(files.size).toBe(1);
    expect(app.opened).toEqual([]);
    expect(app.syncs).toBe(0);
  }, 60_000);
});
