// Importing a book package through the Add book action: in a plain browser
// over the browser store (fake IndexedDB), and inside the host over the shared
// fake bridge. The engine checks and covers have tests of their own.
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { listBooks, listNodes } from '../store/storeClient';
import type { Book, MapNode } from '../store/types';
import { installFakeBridge, uninstallFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import { exportBookPackage } from './bookPackageExport';
import { maxMapCards } from '../store/mapBounds';
import { createBookPackageRoad } from './bookPackageRoad';
import { sha256Hex } from '../core/sha256';
import { createImportPipeline, type ImportHost } from './importPipeline';
import { nodeRealmBuffer } from './testing/nodeRealm';
import { makeRealDocuments } from './testing/realDocuments';

const fakes = vi.hoisted(() => ({
  confirm: undefined as unknown as (message: string) => Promise<boolean>,
  covers: 0,
  events: [] as string[],
}));
vi.mock('./importChecks', () => ({ prepareImportDocument: async (bytes: ArrayBuffer) => bytes }));
vi.mock('./covers', () => ({
  makeCover: async () => {
    fakes.covers += 1;
    return 'data:image/jpeg;base64,made';
  },
}));
vi.mock('../dialogs/appDialog', () => ({ confirmAction: (message: string) => fakes.confirm(message) }));
vi.mock('../diagnostics/analytics', () => ({ analytics: { event: (name: string) => fakes.events.push(name) } }));
vi.mock('../core/sha256', async (importOriginal) =>
  (await import('./testing/nodeRealm')).withNodeRealmHash(await importOriginal()),
);

const restored = 'The book and reading work have been restored.';
let pdf: ArrayBuffer;
let pdfSha: string;

beforeAll(async () => {
  pdf = makeRealDocuments('pdf').bytes('usrguide.pdf');
  pdfSha = await sha256Hex(pdf);
}, 120_000);

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  fakes.confirm = async () => false;
  fakes.covers = 0;
  fakes.events = [];
});

const exported: Book = {
  id: 'original-book',
  title: 'usrguide',
  filename: 'usrguide.pdf',
  format: 'pdf',
  sha256: '',
  size: 0,
  bytes: new ArrayBuffer(0),
  createdAt: 1_700_000_000_000,
  updatedAt: 1_700_000_000_000,
};
const exportedNodes: MapNode[] = [
  { id: 'root', bookId: 'original-book', parentId: null, order: 0, title: 'usrguide', createdAt: 5, updatedAt: 6 },
  { id: 'quote', bookId: 'original-book', parentId: 'root', order: 0, title: 'A line', quote: 'A line', createdAt: 7, updatedAt: 8 },
];

async function packageBytes(extra: Partial<Book> = {}): Promise<ArrayBuffer> {
  const file = exportBookPackage({ ...exported, bytes: pdf, sha256: pdfSha, size: pdf.byteLength, ...extra }, exportedNodes);
  return new Uint8Array(await file.arrayBuffer()).slice().buffer;
}

function fakeApp() {
  const app = {
    books: [] as Book[],
    notices: [] as string[],
    shown: [] as { book: Book; nodes: MapNode[] }[],
    opened: [] as string[],
    librarySyncs: 0,
  };
  const host: ImportHost = {
    ready: () => true,
    importing: () => false,
    setImporting: () => {},
    sessionGeneration: () => 0,
    userId: () => null,
    bookList: () => app.books,
    showNotice: (text) => app.notices.push(text),
    fileInput: () => null,
    openBook: async (id) => void app.opened.push(id),
    showImportedBook: (book, nodes) => {
      app.books = [book, ...app.books];
      app.shown.push({ book, nodes });
    },
    syncBook: () => {
      throw new Error('a package import synchronises the whole library');
    },
  };
  const pipeline = createImportPipeline(host, {
    createMainRoot: () => {
      throw new Error('a package brings its own main root');
    },
    roads: { package: createBookPackageRoad({ syncLibrary: () => void (app.librarySyncs += 1) }) },
  });
  return { app, pipeline };
}

describe('a book package picked in a plain browser', () => {
  it('becomes a new book with its map, shown, announced and synchronised with the library', async () => {
    const { app, pipeline } = fakeApp();
    const before = Date.now();
    await pipeline.importDocument('usrguide_20250305_140709_045.tervalon (2)', await packageBytes({ cover: 'data:image/jpeg;base64,own' }));

    const [stored] = await listBooks();
    expect(stored).toMatchObject({ title: 'usrguide', cover: 'data:image/jpeg;base64,own', sha256: pdfSha, size: pdf.byteLength });
    expect(stored!.id).not.toBe('original-book');
    expect(stored!.updatedAt).toBeGreaterThanOrEqual(before);
    // The store lists cards by id, which is random.
    const nodes = (await listNodes(stored!.id)).sort((a, b) => a.createdAt - b.createdAt);
    expect(nodes.map((node) => [node.title, node.createdAt, node.updatedAt])).toEqual([
      ['usrguide', 5, stored!.updatedAt],
      ['A line', 7, stored!.updatedAt],
    ]);
    expect(nodes.every((node) => node.bookId === stored!.id && !['root', 'quote'].includes(node.id))).toBe(true);
    expect(app.shown[0]!.nodes.map((node) => node.id)).toEqual(nodes.map((node) => node.id));
    expect(nodes[1]!.parentId).toBe(nodes[0]!.id);
    expect(app.notices).toEqual([restored]);
    expect(app.librarySyncs).toBe(1);
    expect(fakes.events).toEqual(['book_imported']);
    expect(fakes.covers).toBe(0);
  });

  it('counts the cards of a large map in the notice line as they are stored', async () => {
    const { app, pipeline } = fakeApp();
    const written = JSON.parse(new TextDecoder().decode(await packageBytes()));
    for (let n = 0; n < 2_498; n += 1) written.nodes.push({ id: `c${n}`, parentId: 'root', title: `Card ${n}` });
    await pipeline.importDocument('usrguide.tervalon', new TextEncoder().encode(JSON.stringify(written)).buffer as ArrayBuffer);
    expect(app.notices).toEqual(['Importing cards… 1,000 of 2,500', 'Importing cards… 2,000 of 2,500', 'Importing cards… 2,500 of 2,500', restored]);
    expect(await listNodes(app.books[0]!.id)).toHaveLength(2_500);
  });

  it('makes a cover only for a package that brings none', async () => {
    const { pipeline } = fakeApp();
    await pipeline.importDocument('usrguide.tervalon', await packageBytes());
    expect(fakes.covers).toBe(1);
    expect((await listBooks())[0]!.cover).toBe('data:image/jpeg;base64,made');
  });

  it('asks when the document is on the shelf: cancel opens that book, confirm keeps a copy with ids of its own', async () => {
    const { app, pipeline } = fakeApp();
    const bytes = await packageBytes();
    await pipeline.importDocument('usrguide.tervalon', bytes);
    const [first] = app.books;
    const questions: string[] = [];
    fakes.confirm = async (message) => {
      questions.push(message);
      return false;
    };
    await pipeline.importDocument('usrguide.tervalon', bytes);
    expect(questions).toEqual([
      '“usrguide” is already on your bookshelf. Cancel to open the existing book, or confirm to keep the imported work as a separate copy.',
    ]);
    expect(app.opened).toEqual([first!.id]);
    expect(await listBooks()).toHaveLength(1);

    fakes.confirm = async () => true;
    await pipeline.importDocument('usrguide.tervalon', bytes);
    const books = await listBooks();
    expect(books).toHaveLength(2);
    const ids = [books[0]!.id, books[1]!.id, ...(await listNodes(books[0]!.id)).map((n) => n.id), ...(await listNodes(books[1]!.id)).map((n) => n.id)];
    expect(new Set(ids).size).toBe(6);
  });

  it.each([
    ['Unsupported .tervalon file.', async () => new TextEncoder().encode('{"format":"tervalon-book","version":"1"}').buffer as ArrayBuffer],
    ["This book's map has more than 20,000 cards.", async () => {
      const written = JSON.parse(new TextDecoder().decode(await packageBytes()));
      for (let n = written.nodes.length; n <= maxMapCards + 1; n += 1) written.nodes.push({ id: `c${n}`, parentId: 'root', title: '' });
      return new TextEncoder().encode(JSON.stringify(written)).buffer as ArrayBuffer;
    }],
  ])('shows the failed check inside the import failure and stores nothing: %s', async (message, bytes) => {
    const { app, pipeline } = fakeApp();
    await pipeline.importDocument('notes.TERVALON', await bytes());
    expect(app.notices).toEqual([`Import failed: ${message}`]);
    expect(await listBooks()).toEqual([]);
    expect(fakes.covers).toBe(0);
  });
});

describe('a book package picked inside the host', () => {
  let bridge: FakeBridge;
  const files = new Map<string, Uint8Array>();
  const picked = '/home/reader/usrguide.tervalon';
  let packageFile: Uint8Array;
  let reportedSize: number | undefined;

  beforeEach(async () => {
    files.clear();
    reportedSize = undefined;
    packageFile = new Uint8Array(await packageBytes());
    const commits: Record<string, unknown>[] = [];
    bridge = installFakeBridge({
      import_native_document: (payload) => {
        const { id } = payload as { id: string };
        files.set(`books/${id}.bin`, packageFile.slice());
        return [`books/${id}.bin`, reportedSize ?? packageFile.byteLength];
      },
      book_file_size: (payload) => files.get((payload as { path: string }).path)!.byteLength,
      read_book_range: (payload) => {
        const { path, offset, length } = payload as { path: string; offset: number; length: number };
        return nodeRealmBuffer(files.get(path)!.subarray(offset, offset + length));
      },
      'plugin:fs|mkdir': () => null,
      'plugin:fs|write_file': (bytes, options) => {
        files.set(options!.headers!['Tervalon-Path']!, new Uint8Array(bytes as ArrayBuffer).slice());
        return null;
      },
      'plugin:fs|remove': (payload) => {
        files.delete((payload as { path: string }).path);
        return null;
      },
      local_storage: (payload) => {
        const { action, args } = payload as { action: string; args: Record<string, unknown> };
        if (action === 'get') return { key: 'indexeddb-migrated', value: true };
        commits.push(args);
        return null;
      },
    });
  });
  afterEach(uninstallFakeBridge);

  it("writes the document to a book file of its own and removes the host's copy of the package", async () => {
    const { app, pipeline } = fakeApp();
    await pipeline.importDocument('usrguide.tervalon', picked);
    const book = app.shown[0]!.book;
    expect(book.filePath).toMatch(new RegExp(`^books/${book.id}-[0-9a-f-]{36}\\.bin$`));
    expect([...files.keys()]).toEqual([book.filePath]);
    expect(await sha256Hex(files.get(book.filePath!)!.slice().buffer)).toBe(pdfSha);
    expect(app.notices).toEqual([restored]);
  });

  it('removes the copy of a bad package, and refuses one too large before reading it back', async () => {
    const { app, pipeline } = fakeApp();
    packageFile = new TextEncoder().encode('not a package');
    await pipeline.importDocument('usrguide.tervalon', picked);
    expect(app.notices).toEqual(['Import failed: Invalid .tervalon file.']);
    expect([...files.keys()]).toEqual([]);

    bridge.calls.length = 0;
    reportedSize = 1_073_741_825;
    await pipeline.importDocument('usrguide.tervalon', picked);
    expect(app.notices.at(-1)).toBe('Import failed: This .tervalon file is too large to import.');
    expect(bridge.commands()).toEqual(['import_native_document', 'plugin:fs|remove']);
    expect([...files.keys()]).toEqual([]);
  });
});
