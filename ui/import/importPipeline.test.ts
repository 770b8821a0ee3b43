// The Add book action end to end inside the interface: the browser store
// (fake IndexedDB) or the shared fake bridge standing in for the host, with the engine
// checks and covers replaced (they have tests of their own).
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { bindLibrary, listAllNodes, listBooks, listNodes, listSyncRecords, listUnfinishedBooks } from '../store/storeClient';
import { storeNewBook } from './newBookRoad';
import { installFakeBridge, uninstallFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import type { Book, MapNode } from '../store/types';
import { sha256Hex } from '../core/sha256';
import { createImportPipeline, type ImportHost, type PackageRoad } from './importPipeline';
import { makeRealDocuments, type RealDocuments } from './testing/realDocuments';
import type { PdfSource } from '../documents/readingSource';
import { createHash } from 'node:crypto';

const fakes = vi.hoisted(() => ({
  prepare: undefined as unknown as (source: PdfSource, kind: string) => Promise<PdfSource>,
  cover: undefined as unknown as (source: PdfSource, kind: string) => Promise<string | undefined>,
  confirm: undefined as unknown as (message: string) => Promise<boolean>,
  events: [] as string[],
  /** Documents the checks opened and the pipeline has not closed. */
  open: 0,
  /** Calls for the PDF engine's worker. */
  workers: 0,
}));
vi.mock('../documents/pdf/pdfWorker', async (original) => ({
  ...(await original<typeof import('../documents/pdf/pdfWorker')>()),
  startSparePdfWorker: () => {
    fakes.workers += 1;
    return undefined;
  },
}));
vi.mock('./importChecks', () => ({
  prepareDocument: async (source: PdfSource, kind: string) => {
    const result = await fakes.prepare(source, kind);
    fakes.open += 1;
    return { source: result, makeCover: () => fakes.cover(result, kind), close: () => (fakes.open -= 1) };
  },
}));
vi.mock('../dialogs/appDialog', () => ({ confirmAction: (message: string) => fakes.confirm(message) }));
vi.mock('../diagnostics/analytics', () => ({ analytics: { event: (name: string) => fakes.events.push(name) } }));

const COVER = 'data:image/jpeg;base64,/9j/';
const notices = {
  checking: 'Checking your book…',
  preparing: 'Preparing your book…',
  cover: 'Creating a cover…',
  saving: 'Saving your book…',
  added: 'Added to your bookshelf. Start reading.',
};

/** The application component as the pipeline sees it. */
function fakeApp() {
  const app = {
    ready: true,
    importing: false,
    importingChanges: [] as boolean[],
    generation: 0,
    userId: null as string | null,
    books: [] as Book[],
    notices: [] as string[],
    shown: [] as { book: Book; nodes: MapNode[] }[],
    opened: [] as string[],
    synced: [] as string[],
    // A text input stands in for the file input, whose value a script cannot set.
    input: document.createElement('input'),
  };
  const host: ImportHost = {
    ready: () => app.ready,
    importing: () => app.importing,
    setImporting: (importing) => {
      app.importing = importing;
      app.importingChanges.push(importing);
    },
    sessionGeneration: () => app.generation,
    userId: () => app.userId,
    bookList: () => app.books,
    showNotice: (text) => app.notices.push(text),
    fileInput: () => app.input,
    openBook: async (id) => {
      app.opened.push(id);
    },
    showImportedBook: (book, nodes) => {
      app.books = [book, ...app.books];
      app.shown.push({ book, nodes });
    },
    syncBook: (id) => app.synced.push(id),
  };
  return { app, host };
}

const createMainRoot = (book: Book, now: number): MapNode => ({
  id: crypto.randomUUID(),
  bookId: book.id,
  parentId: null,
  order: 0,
  title: book.title,
  createdAt: now,
  updatedAt: now,
});

/** A promise the test settles, for holding the pipeline at one step. */
function gate<T>() {
  let open: (value: T) => void = () => {};
  const promise = new Promise<T>((resolve) => {
    open = resolve;
  });
  return { promise, open };
}

let documents: RealDocuments;
beforeAll(() => {
  documents = makeRealDocuments();
}, 120_000);

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  fakes.prepare = async (bytes) => bytes;
  fakes.cover = async () => COVER;
  fakes.confirm = async () => false;
  fakes.events = [];
  fakes.open = 0;
});
afterEach(() => expect(fakes.open).toBe(0));

describe('importing a document in a plain browser', () => {
  it('stores a PDF with its main root and shows it, announcing each step', async () => {
    const { app, host } = fakeApp();
    app.input.value = 'C:\\fakepath\\usrguide.pdf';
    const bytes = documents.bytes('usrguide.pdf');
    await createImportPipeline(host, { createMainRoot }).importDocument('usrguide.pdf', bytes);

    const [stored] = await listBooks();
    expect(stored).toMatchObject({
      title: 'usrguide',
      filename: 'usrguide.pdf',
      format: 'pdf',
      cover: COVER,
      sha256: await sha256Hex(bytes),
      size: bytes.byteLength,
    });
    expect(stored!.createdAt).toBe(stored!.updatedAt);
    const nodes = await listNodes(stored!.id);
    expect(nodes).toEqual([expect.objectContaining({ parentId: null, title: 'usrguide', bookId: stored!.id })]);
    expect((await listSyncRecords()).map((record) => [record.type, record.id, record.pending])).toEqual([
      ['book', stored!.id, true],
      ['node', nodes[0]!.id, true],
    ]);
    expect(app.notices).toEqual([notices.checking, notices.preparing, notices.cover, notices.saving, notices.added]);
    expect(app.shown.map(({ book, nodes: shownNodes }) => [book.id, shownNodes.map((node) => node.id)])).toEqual([
      [stored!.id, [nodes[0]!.id]],
    ]);
    expect(app.importingChanges).toEqual([true, false]);
    expect(app.synced).toEqual([stored!.id]);
    expect(fakes.events).toEqual(['book_imported']);
    expect(app.input.value).toBe('');
  });

  it('takes the kind from the content: an EPUB named as a PDF becomes an EPUB book', async () => {
    const { app, host } = fakeApp();
    await createImportPipeline(host, { createMainRoot }).importDocument('Reference.pdf', documents.bytes('epub-named-as.pdf'));
    expect(await listBooks()).toEqual([expect.objectContaining({ format: 'epub', title: 'Reference', filename: 'Reference.pdf' })]);
    expect(app.notices.at(-1)).toBe(notices.added);
  });

  it('keeps a book without a cover when none can be made', async () => {
    fakes.cover = async () => undefined;
    const { host } = fakeApp();
    await createImportPipeline(host, { createMainRoot }).importDocument('usrguide.pdf', documents.bytes('usrguide.pdf'));
    const [stored] = await listBooks();
    expect(stored).toBeDefined();
    expect(stored!.cover).toBeUndefined();
  });

  it.each([
    ['a name of no supported kind', 'notes.txt', 'usrguide.pdf', 'Choose a supported book file.', []],
    ['a package while no package road exists', 'Backup.tervalon (2)', 'usrguide.pdf', 'Choose a supported book file.', []],
    [
      'content of neither kind',
      'plain-text.pdf',
      'plain-text.pdf',
      'This book is not supported. Choose a supported book file.',
      [true, false],
    ],
  ])('refuses %s', async (_case, name, file, notice, importingChanges) => {
    const { app, host } = fakeApp();
    app.input.value = 'C:\\fakepath\\picked';
    await createImportPipeline(host, { createMainRoot }).importDocument(name, documents.bytes(file));
    expect(app.input.value).toBe('');
    expect(app.notices).toEqual([notice]);
    expect(app.importingChanges).toEqual(importingChanges);
    expect(await listBooks()).toEqual([]);
  });

  it('hands a package, its copy counter cut, to the package road', async () => {
    const road = vi.fn<PackageRoad>(async () => undefined);
    const { host } = fakeApp();
    const bytes = documents.bytes('usrguide.pdf');
    await createImportPipeline(host, { createMainRoot, roads: { package: road } }).importDocument('Backup.TERVALON (3)', bytes);
    expect(road).toHaveBeenCalledWith(expect.objectContaining({ name: 'Backup.TERVALON', source: bytes }), host);
  });

  it.each([
    ['a translated error', () => Promise.reject(new Error('This book cannot be opened.')), 'Import failed: This book cannot be opened.'],
    ['a thrown text', () => Promise.reject('Invalid document ID'), 'Import failed: Invalid document ID'],
  ])('ends %s in one notice and stores nothing', async (_case, prepare, notice) => {
    fakes.prepare = prepare;
    const { app, host } = fakeApp();
    await createImportPipeline(host, { createMainRoot }).importDocument('usrguide.pdf', documents.bytes('usrguide.pdf'));
    expect(app.notices).toEqual([notices.checking, notice]);
    expect(app.importing).toBe(false);
    expect(await listBooks()).toEqual([]);
  });

  it('asks before adding a document twice: cancelling opens the book already there, confirming adds a copy', async () => {
    const { app, host } = fakeApp();
    const pipeline = createImportPipeline(host, { createMainRoot });
    await pipeline.importDocument('usrguide.pdf', documents.bytes('usrguide.pdf'));
    const [first] = await listBooks();
    const questions: string[] = [];
    fakes.confirm = async (message) => {
      questions.push(message);
      return false;
    };

    await pipeline.importDocument('again.pdf', documents.bytes('usrguide.pdf'));
    expect(questions).toEqual([
      '“usrguide” is already on your bookshelf. Cancel to open the existing book, or confirm to keep a separate copy.',
    ]);
    expect(app.opened).toEqual([first!.id]);
    // Nothing more is being prepared once the reader chose the book already there.
    expect(app.notices.slice(-2)).toEqual([notices.preparing, '']);
    expect(await listBooks()).toHaveLength(1);

    fakes.confirm = async () => true;
    await pipeline.importDocument('again.pdf', documents.bytes('usrguide.pdf'));
    const books = await listBooks();
    expect(books.map((book) => book.title).sort()).toEqual(['again', 'usrguide']);
    expect(new Set(books.map((book) => book.sha256)).size).toBe(1);
  });
});

describe('the importing flag and the account changing mid-import', () => {
  it('drops an import when the account changes while the cover is made, and still clears the flag', async () => {
    const held = gate<string | undefined>();
    fakes.cover = () => held.promise;
    const { app, host } = fakeApp();
    const importing = createImportPipeline(host, { createMainRoot }).importDocument('usrguide.pdf', documents.bytes('usrguide.pdf'));
    await vi.waitFor(() => expect(app.notices).toContain(notices.cover));
    app.generation += 1; // a sign-in: nothing else clears the flag
    held.open(COVER);
    await importing;
    expect(app.notices.at(-1)).toBe(notices.cover);
    expect(app.importing).toBe(false);
    expect(await listBooks()).toEqual([]);
  });

  it("names the document while its import runs, for a page loaded after the page's process ended", async () => {
    const held = gate<string | undefined>();
    fakes.cover = () => held.promise;
    const { app, host } = fakeApp();
    const importing = createImportPipeline(host, { createMainRoot }).importDocument('usrguide.pdf', documents.bytes('usrguide.pdf'));
    await vi.waitFor(() => expect(app.notices).toContain(notices.cover));
    // What the next page would find, had this one's process ended now.
    expect(localStorage.getItem('tervalon-import-under-way')).toBe('usrguide.pdf');
    expect(localStorage.getItem('tervalon-import-left')).toBeNull();
    // A reload the reader asks for: the next page knows the import was left, not stopped.
    window.dispatchEvent(new Event('pagehide'));
    expect(localStorage.getItem('tervalon-import-left')).toBe('usrguide.pdf');
    held.open(COVER);
    await importing;
    expect(localStorage.getItem('tervalon-import-under-way')).toBeNull();
    expect(localStorage.getItem('tervalon-import-left')).toBeNull();
    window.dispatchEvent(new Event('pagehide'));
    expect(localStorage.getItem('tervalon-import-left')).toBeNull();
  });

  it.each([
    ['a sign-out', 'aaaaaaaa-0000-4000-8000-0000000000a1', null],
    ['a sign-in', null, 'bbbbbbbb-0000-4000-8000-0000000000b2'],
  ])('takes a large map away whole when %s comes between two of its batches, and says nothing', async (_change, before, after) => {
    const { app, host } = fakeApp();
    if (before) await bindLibrary(before);
    app.userId = before;
    const road: PackageRoad = (run) =>
      storeNewBook(run, host.userId, {
        stamp: (now) => {
          const book: Book = { id: run.bookId, title: 'Large', filename: 'Large.pdf', format: 'pdf', sha256: '', size: 3, bytes: new ArrayBuffer(3), createdAt: now, updatedAt: now };
          const root = createMainRoot(book, now);
          const cards = Array.from({ length: 2_500 }, (_, n): MapNode => ({ ...createMainRoot(book, now), id: crypto.randomUUID(), parentId: root.id, order: n }));
          return { book, nodes: [root, ...cards] };
        },
        cover: async () => undefined,
        // Told once the first batch is stored: the account changes there.
        progress: () => {
          if (app.generation > 0) return;
          app.generation += 1;
          app.userId = after;
          if (after) void bindLibrary(after);
        },
      }).then(() => undefined);
    await createImportPipeline(host, { createMainRoot, roads: { package: road } }).importDocument('Large.tervalon', new ArrayBuffer(8));
    expect(app.generation).toBe(1);
    expect({ books: await listBooks(), nodes: await listAllNodes(), records: await listSyncRecords(), unfinished: await listUnfinishedBooks() })
      .toEqual({ books: [], nodes: [], records: [], unfinished: [] });
    expect(app.notices.some((text) => text.startsWith('Import failed'))).toBe(false);
    expect(app.shown).toEqual([]);
  });

  it('leaves the flag to a newer import that started after a sign-out', async () => {
    const first = gate<string | undefined>();
    const second = gate<string | undefined>();
    const covers = [first.promise, second.promise];
    fakes.cover = () => covers.shift()!;
    fakes.confirm = async () => true;
    const { app, host } = fakeApp();
    const pipeline = createImportPipeline(host, { createMainRoot });

    const older = pipeline.importDocument('usrguide.pdf', documents.bytes('usrguide.pdf'));
    await vi.waitFor(() => expect(app.notices).toContain(notices.cover));
    app.generation += 1;
    app.importing = false; // what sign-out does
    const newer = pipeline.importDocument('ctex.pdf', documents.bytes('ctex.pdf'));
    await vi.waitFor(() => expect(app.notices.filter((text) => text === notices.cover)).toHaveLength(2));

    first.open(COVER);
    await older;
    expect(app.importing).toBe(true);
    second.open(COVER);
    await newer;
    expect(app.importing).toBe(false);
    expect((await listBooks()).map((book) => book.title)).toEqual(['ctex']);
  });
});

// ---- Inside the host ----

interface Stub {
  readonly bridge: FakeBridge;
  files: Map<string, Uint8Array>;
  picked: Map<string, Uint8Array>;
  commits: Record<string, unknown>[];
  dialogAnswer: string | null;
  /** Runs before the store's commit answers. */
  beforeCommit: () => void;
  commitError: string | null;
}

// The host's replies arrive as buffers of Node's own realm, as the engines' do;
// Node's SHA-256 refuses buffers made in the test's realm.
function hostBytes(file: Uint8Array): ArrayBuffer {
  const copy = Buffer.from(file);
  return copy.buffer.slice(copy.byteOffset, copy.byteOffset + copy.byteLength) as ArrayBuffer;
}

type FsArgs = { path: string; options?: { baseDir?: number } };

function installHostStub(): Stub {
  const missing = (path: string) => `failed to open file at path: ${path} with error: No such file or directory (os error 2)`;
  const bridge = installFakeBridge({
    import_native_document: (payload) => {
      const { uri, id } = payload as { uri: string; id: string };
      const source = stub.picked.get(uri);
      if (!source) throw missing(uri);
      stub.files.set(`books/${id}.bin`, source.slice());
      return [`books/${id}.bin`, source.byteLength, createHash('sha256').update(source).digest('hex')];
    },
    read_book_range: (payload) => {
      const { path, offset, length } = payload as { path: string; offset: number; length: number };
      const file = stub.files.get(path);
      if (!file) throw missing(path);
      return hostBytes(file.subarray(offset, offset + length));
    },
    book_file_size: (payload) => {
      const { path } = payload as { path: string };
      const file = stub.files.get(path);
      if (!file) throw missing(path);
      return file.byteLength;
    },
    'plugin:fs|read_file': (payload) => {
      const { path, options } = payload as FsArgs;
      const file = options?.baseDir === 14 ? stub.files.get(path) : stub.picked.get(path);
      if (!file) throw missing(path);
      return hostBytes(file);
    },
    'plugin:fs|mkdir': () => null,
    'plugin:fs|write_file': (bytes, options) => {
      stub.files.set(options!.headers!['Tervalon-Path']!, new Uint8Array(bytes as ArrayBuffer).slice());
      return null;
    },
    'plugin:fs|remove': (payload) => {
      const { path } = payload as FsArgs;
      if (!stub.files.delete(path)) throw missing(path);
      return null;
    },
    'plugin:dialog|open': () => stub.dialogAnswer,
    'plugin:path|basename': (payload) => (payload as FsArgs).path.split('/').pop(),
    local_storage: (payload) => {
      const { action, args } = payload as { action: string; args: Record<string, unknown> };
      if (action === 'get') return { key: 'indexeddb-migrated', value: true };
      if (action !== 'commit') throw `Unexpected storage action ${action}`;
      stub.beforeCommit();
      if (stub.commitError) throw stub.commitError;
      stub.commits.push(args);
      return null;
    },
  });
  const stub: Stub = {
    bridge,
    files: new Map(),
    picked: new Map(),
    commits: [],
    dialogAnswer: null,
    beforeCommit: () => {},
    commitError: null,
  };
  return stub;
}

describe('importing inside the host', () => {
  let stub: Stub;
  const picked = '/home/reader/Documents/usrguide.pdf';
  beforeEach(() => {
    stub = installHostStub();
    stub.picked.set(picked, new Uint8Array(documents.bytes('usrguide.pdf')));
  });
  afterEach(uninstallFakeBridge);

  const bookFiles = () => [...stub.files.keys()];
  const earlierBook: Book = {
    id: 'earlier',
    title: 'Earlier',
    filename: 'Earlier.pdf',
    format: 'pdf',
    cover: '',
    sha256: '',
    size: 0,
    bytes: new ArrayBuffer(0),
    filePath: 'books/earlier.bin',
    createdAt: 1,
    updatedAt: 1,
  };

  it("keeps the host's copy as the book's file, with the host's hash, never reading it whole", async () => {
    const { app, host } = fakeApp();
    await createImportPipeline(host, { createMainRoot }).importDocument('usrguide.pdf', picked);
    const copy = stub.bridge.calls.find((call) => call.cmd === 'import_native_document')!.payload as { uri: string; id: string };
    expect(copy.uri).toBe(picked);
    const whole = documents.bytes('usrguide.pdf');
    const committed = stub.commits[0]!.book as Record<string, unknown>;
    expect(committed).toMatchObject({
      id: copy.id,
      filePath: `books/${copy.id}.bin`,
      title: 'usrguide',
      sha256: await sha256Hex(whole),
      size: whole.byteLength,
    });
    expect(committed).not.toHaveProperty('bytes');
    expect(bookFiles()).toEqual([`books/${copy.id}.bin`]);
    // The engine reads the file in ranges; the page holds none of it.
    expect(fakes.prepare).toBeDefined();
    expect(app.shown[0]!.book).toMatchObject({ filePath: `books/${copy.id}.bin`, size: whole.byteLength });
    expect(app.shown[0]!.book.bytes.byteLength).toBe(0);
    expect(stub.bridge.commands()).not.toContain('plugin:fs|read_file');
    const reads = stub.bridge.calls.filter((call) => call.cmd === 'read_book_range').map((call) => call.payload);
    expect(reads).toEqual([{ path: `books/${copy.id}.bin`, offset: 0, length: 65536 }]);
  });

  // The packaging guide as Debian ships it has its mimetype entry 97th: its kind is in its directory, at its end.
  it.each(['debian-reference.epub', 'packaging-guide.epub'])('reads the EPUB copy %s whole once, and keeps its bytes for the reader', async (name) => {
    const epub = `/home/reader/Documents/${name}`;
    stub.picked.set(epub, new Uint8Array(documents.bytes(name)));
    const checked: PdfSource[] = [];
    fakes.prepare = async (source) => {
      checked.push(source);
      return source;
    };
    const { app, host } = fakeApp();
    await createImportPipeline(host, { createMainRoot }).importDocument(name, epub);
    const whole = documents.bytes(name);
    expect(checked.map((source) => (source as ArrayBuffer).byteLength)).toEqual([whole.byteLength]);
    expect(app.shown[0]!.book.bytes.byteLength).toBe(whole.byteLength);
    expect(stub.commits[0]!.book).toMatchObject({ format: 'epub', sha256: await sha256Hex(whole) });
    // Its head for the kind, then the whole once.
    const read = stub.bridge.calls
      .filter((call) => call.cmd === 'read_book_range')
      .map((call) => call.payload as { offset: number; length: number })
      .reduce((sum, { offset, length }) => sum + Math.max(0, Math.min(offset + length, whole.byteLength) - offset), 0);
    expect(read).toBe(Math.min(whole.byteLength, 64 * 1024) + whole.byteLength);
  });

  it('stores a decrypted PDF in a file of its own and removes the encrypted copy', async () => {
    const decrypted = new TextEncoder().encode('%PDF-1.7 decrypted').buffer as ArrayBuffer;
    fakes.prepare = async () => decrypted;
    const { host } = fakeApp();
    await createImportPipeline(host, { createMainRoot }).importDocument('usrguide.pdf', picked);
    const committed = stub.commits[0]!.book as { id: string; filePath: string; sha256: string; size: number };
    expect(committed.filePath).toMatch(new RegExp(`^books/${committed.id}-[0-9a-f-]{36}\\.bin$`));
    expect(bookFiles()).toEqual([committed.filePath]);
    expect(new TextDecoder().decode(stub.files.get(committed.filePath))).toBe('%PDF-1.7 decrypted');
    expect(committed).toMatchObject({ sha256: await sha256Hex(decrypted), size: decrypted.byteLength });
  });

  interface Failure {
    arrange(app: ReturnType<typeof fakeApp>['app']): Promise<void> | void;
    /** While the import waits for its cover. */
    meanwhile?(app: ReturnType<typeof fakeApp>['app']): void;
    lastNotice: string;
  }
  const failures: [string, Failure][] = [
    [
      'a failed check',
      {
        arrange: () => void (fakes.prepare = () => Promise.reject(new Error('Opening the PDF was cancelled.'))),
        lastNotice: 'Import failed: Opening the PDF was cancelled.',
      },
    ],
    [
      'content of neither kind',
      {
        arrange: () => void stub.picked.set(picked, new TextEncoder().encode('plain text')),
        lastNotice: 'This book is not supported. Choose a supported book file.',
      },
    ],
    [
      'a declined duplicate',
      {
        arrange: async (app) => {
          app.books = [{ ...earlierBook, sha256: await sha256Hex(documents.bytes('usrguide.pdf')) }];
        },
        lastNotice: '',
      },
    ],
    [
      'a refused commit',
      {
        arrange: () => void (stub.commitError = 'Local library account changed before saving'),
        lastNotice: 'Import failed: Local library account changed before saving',
      },
    ],
    [
      'a sign-out while the cover is made',
      {
        arrange: () => undefined,
        meanwhile: (app) => {
          app.generation += 1;
        },
        lastNotice: notices.cover,
      },
    ],
  ];
  it.each(failures)('leaves no book file behind after %s', async (_case, failure) => {
    const { app, host } = fakeApp();
    await failure.arrange(app);
    const cover = gate<string | undefined>();
    fakes.cover = () => cover.promise;
    const importing = createImportPipeline(host, { createMainRoot }).importDocument('usrguide.pdf', picked);
    await vi.waitFor(() => expect(app.importing).toBe(true));
    if (failure.meanwhile) {
      await vi.waitFor(() => expect(app.notices).toContain(notices.cover));
      failure.meanwhile(app);
    }
    cover.open(COVER);
    await importing;
    expect(bookFiles()).toEqual([]);
    expect(app.notices.at(-1)).toBe(failure.lastNotice);
    expect(stub.commits).toEqual([]);
    expect(app.importing).toBe(false);
  });

  it('opens the book already there when the reader declines a second copy', async () => {
    const { app, host } = fakeApp();
    app.books = [{ ...earlierBook, sha256: await sha256Hex(documents.bytes('usrguide.pdf')) }];
    await createImportPipeline(host, { createMainRoot }).importDocument('usrguide.pdf', picked);
    expect(app.opened).toEqual(['earlier']);
  });

  it('keeps a book committed while the account changed, showing nothing', async () => {
    const { app, host } = fakeApp();
    stub.beforeCommit = () => {
      app.generation += 1;
    };
    await createImportPipeline(host, { createMainRoot }).importDocument('usrguide.pdf', picked);
    expect(stub.commits).toHaveLength(1);
    expect(bookFiles()).toEqual([(stub.commits[0]!.book as { filePath: string }).filePath]);
    expect(app.shown).toEqual([]);
    expect(app.notices.at(-1)).toBe(notices.saving);
    expect(app.importing).toBe(false);
  });

  it("hands a MarginNote package over as the host's copy, held to the package's size before a byte is read", async () => {
    const road = vi.fn<PackageRoad>(async () => undefined);
    stub.picked.set('/tmp/Study.marginpkg', Uint8Array.of(0x50, 0x4b, 3, 4));
    const { host } = fakeApp();
    await createImportPipeline(host, { createMainRoot, roads: { marginpkg: road } }).importDocument('Study.marginpkg', '/tmp/Study.marginpkg');
    expect(stub.bridge.calls.map((call) => [call.cmd, (call.payload as { maxBytes?: number }).maxBytes])).toEqual([
      ['import_native_document', 1_073_741_824],
    ]);
    expect(road.mock.calls[0]![0].source).toMatchObject({ size: 4 });
  });
});

describe('the Add book action', () => {
  afterEach(uninstallFakeBridge);

  it('clicks the file input in a plain browser', async () => {
    const { app, host } = fakeApp();
    const click = vi.spyOn(app.input, 'click');
    await createImportPipeline(host, { createMainRoot }).pickAndImport();
    expect(click).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['before the app is ready', { ready: false }],
    ['while an import runs', { importing: true }],
  ])('does nothing %s', async (_case, state) => {
    const stub = installHostStub();
    const { app, host } = fakeApp();
    Object.assign(app, state);
    await createImportPipeline(host, { createMainRoot }).pickAndImport();
    expect(stub.bridge.calls).toEqual([]);
  });

  it('offers the four kinds in the open dialog and imports the picked file', async () => {
    const stub = installHostStub();
    stub.dialogAnswer = '/home/reader/usrguide.pdf';
    stub.picked.set(stub.dialogAnswer, new Uint8Array(documents.bytes('usrguide.pdf')));
    const { app, host } = fakeApp();
    await createImportPipeline(host, { createMainRoot }).pickAndImport();
    expect(stub.bridge.calls[0]).toEqual({
      cmd: 'plugin:dialog|open',
      payload: {
        options: {
          multiple: false,
          directory: false,
          fileAccessMode: 'copy',
          filters: [{ name: 'Books', extensions: ['pdf', 'epub', 'tervalon', 'marginpkg'] }],
        },
      },
    });
    expect(app.notices.at(-1)).toBe(notices.added);
  });

  it('starts the PDF engine while the reader chooses, whatever is chosen', async () => {
    const stub = installHostStub();
    stub.dialogAnswer = null;
    fakes.workers = 0;
    const { host } = fakeApp();
    await createImportPipeline(host, { createMainRoot }).pickAndImport();
    await vi.waitFor(() => expect(fakes.workers).toBe(1));
    expect(stub.bridge.commands()).toEqual(['plugin:dialog|open']);
  });

  it.each([
    ['a cancelled dialog', null, []],
    ['an unsupported file', '/home/reader/notes.txt', ['Could not read file: Choose a supported book file.']],
  ])('ends %s without importing', async (_case, answer, shown) => {
    const stub = installHostStub();
    stub.dialogAnswer = answer;
    const { app, host } = fakeApp();
    await createImportPipeline(host, { createMainRoot }).pickAndImport();
    expect(app.notices).toEqual(shown);
    expect(stub.bridge.commands()).not.toContain('import_native_document');
  });
});
