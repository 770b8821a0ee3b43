// Opening a book from its card: where the reader reads it from, found once,
// and what one open asks of the host and writes to the store.
import { copyFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { StorageRequest } from '../../store/types';

// The engine's build for older environments runs under Node; the page uses the current one.
vi.mock('pdfjs-dist', async () => await import('pdfjs-dist/legacy/build/pdf.mjs'));

const { createStateStore } = await import('../../core/stateStore');
const { commitNewBook } = await import('../../store/changeLog');
const { createMapWorkspace } = await import('../../map/workspace');
const { quietEnvironment, testBook } = await import('../../map/mapFixtures');
const { installNativeStoreHost, storeCliPath } = await import('../../store/contract/nativeStoreHost');
const { makeRealDocuments } = await import('../../import/testing/realDocuments');
const { loadPdf } = await import('../../documents/openPdf');
const { pdfSourceOfReading } = await import('../../documents/readingSource');
const { createReadingPart } = await import('./readingPart');
const { createOpenBook } = await import('./openBook');
const { createLibraryPart } = await import('./libraryPart');
const { bookContentOf, listedRecord } = await import('../../store/localContent');
const { readingSourceOf } = await import('./bookReadingSource');
const { getBook } = await import('../../store/storeClient');
const { initialState } = await import('./sessionState');

function setUp() {
  const notices: string[] = [];
  const store = createStateStore({ ...initialState, ready: true });
  const counters = { sessionGeneration: 0, openGeneration: 0, editCounter: 0, downloadGeneration: 0 };
  const showNotice = (text: string) => notices.push(text);
  const workspace = createMapWorkspace(
    { ...quietEnvironment(), showNotice, openBook: () => store.getState().currentBook, updateOpenBook: (book) => openBook.update(book) },
    counters,
  );
  const openBook = createOpenBook(store, workspace);
  const reading = createReadingPart({ store, counters, workspace, openBook, syncClient: () => null, syncFailed: () => {}, showNotice });
  const library = createLibraryPart({
    store,
    counters,
    openBook,
    reading,
    notices: { showNotice, showNoticeKey: showNotice, showError: () => {} },
    session: () => {
      throw new Error('not asked for here');
    },
  });
  return {
    reading,
    openBook,
    library,
    notices,
    listed: () => store.getState().bookList,
    source: () => store.getState().reading?.source ?? null,
    shown: () => store.getState().currentBook,
    cards: () => workspace.getState().nodes,
  };
}

describe('opening a book in a plain browser', () => {
  beforeEach(() => {
    globalThis.indexedDB = new IDBFactory();
  });

  // The store's content of a PDF read by ranges, never whole; of an EPUB read whole for this opening.
  const storedBytes = async (opened: ReturnType<ReturnType<typeof setUp>['source']>) =>
    Array.from(
      new Uint8Array(
        opened?.kind === 'ranges' ? await opened.file.read(0, opened.file.size) : opened?.kind === 'stored' ? opened.bytes : new ArrayBuffer(0),
      ),
    );

  it.each([
    ['a PDF by ranges of the store\'s content', 'pdf', 'ranges'],
    ['an EPUB with the bytes the store holds', 'epub', 'stored'],
  ] as const)('hands the reader %s, with the map of the book, and lets go of both on close', async (_case, format, kind) => {
    await commitNewBook(testBook('b1', { format }), []);
    const { reading, openBook, source, shown, cards } = setUp();
    await reading.openBook('b1');
    expect(shown()?.id).toBe('b1');
    expect(cards()).toHaveLength(1);
    const opened = source();
    expect(opened).toMatchObject({ kind, bookId: 'b1' });
    expect(await storedBytes(opened)).toEqual([1, 2, 3]);
    const bytes = opened?.kind === 'stored' ? opened.bytes : new ArrayBuffer(0);
    // A closed book's content is held by nobody: not its record, not its source, not its cards,
    // and the copy read for this opening is given back at once.
    openBook.close();
    expect([shown(), source(), cards(), bytes.byteLength]).toEqual([null, null, [], 0]);
  });

  it.each([
    ['closed', (openBook: ReturnType<typeof setUp>['openBook']) => openBook.close()],
    ['deleted while open', (openBook: ReturnType<typeof setUp>['openBook']) => openBook.clearDeleted()],
  ])("shows a book just imported from the bytes the import read, and lets go of them once it is %s", async (_case, leave) => {
    const book = testBook('b1');
    await commitNewBook(book, []);
    const { library, openBook, source, shown, listed } = setUp();
    library.showImportedBook(book, []);
    expect(source()).toMatchObject({ kind: 'stored', bookId: 'b1', bytes: book.bytes });
    // The list outlives the reader: were it to carry the bytes, a closed book would stay in the page.
    expect(listed().map((entry) => [entry.id, bookContentOf(entry).place])).toEqual([['b1', 'store']]);
    leave(openBook);
    // No account, no reader: nothing reads the import's bytes again, and the page holds none of them.
    expect([source(), shown(), book.bytes.byteLength]).toEqual([null, null, 0]);
    // The store keeps the book, for the next open and for an upload.
    expect(Array.from(new Uint8Array((await getBook('b1'))!.bytes))).toEqual([1, 2, 3]);
  });

  it.each([
    ['pdf', 'ranges'],
    ['epub', 'stored'],
  ] as const)("reads a %s as the library lists it, its bytes left to the store, as the library's read ahead does", async (format, kind) => {
    const book = testBook('b1', { format });
    await commitNewBook(book, []);
    const source = await readingSourceOf(listedRecord(book));
    expect(source).toMatchObject({ kind, bookId: 'b1' });
    expect(await storedBytes(source)).toEqual([1, 2, 3]);
    expect(await readingSourceOf(listedRecord(testBook('gone')))).toBeNull();
  });

  it('does not open a book whose file is not on this device, nor a missing one', async () => {
    await commitNewBook(testBook('cloud', { bytes: new ArrayBuffer(0) }), []);
    const { reading, notices, source, shown } = setUp();
    await reading.openBook('cloud');
    await reading.openBook('missing');
    expect([shown(), source()]).toEqual([null, null]);
    expect(notices).toEqual(['Download this book from the bookshelf first.']);
  });

  it.each([
    ['a PDF read by ranges', 'pdf'],
    ['an EPUB read whole', 'epub'],
  ] as const)('says it could not open %s whose library file is gone', async (_case, format) => {
    await commitNewBook(testBook('gone', { format, bytes: new ArrayBuffer(0), filePath: 'books/gone.bin', size: 3 }), []);
    const { reading, notices, source, shown } = setUp();
    // Without the host every read of a library file fails, as for a file gone from the device.
    await reading.openBook('gone');
    expect([shown(), source()]).toEqual([null, null]);
    expect(notices).toEqual(['Could not open this book.']);
  });
});

describe.runIf(storeCliPath)('opening a book of the host library', () => {
  let documents: ReturnType<typeof makeRealDocuments>;
  let host: ReturnType<typeof installNativeStoreHost>;
  beforeAll(async () => {
    documents = makeRealDocuments();
    globalThis.pdfjsWorker = await import('pdfjs-dist/legacy/build/pdf.worker.mjs');
  }, 120_000);
  afterEach(async () => {
    await host.uninstall();
  });

  const commits = (requests: StorageRequest[]) =>
    requests
      .filter((request) => request.action === 'commit')
      .map(({ args }) => `nodes=${(args.nodes as unknown[] | undefined)?.length ?? 0} records=${(args.records as unknown[] | undefined)?.length ?? 0}`);

  it('asks the file size once, from the click to the open document, and writes only a map the layout changed', async () => {
    host = installNativeStoreHost();
    const name = 'source2e.pdf';
    const size = documents.bytes(name).byteLength;
    mkdirSync(join(host.dataDir, 'books'), { recursive: true });
    copyFileSync(join(documents.folder, name), join(host.dataDir, 'books', 'b1.pdf'));
    await commitNewBook(testBook('b1', { format: 'pdf', bytes: new ArrayBuffer(0), filePath: 'books/b1.pdf', size }), []);

    const opens = [];
    for (const open of ['first', 'again']) {
      const calls = host.bridge.calls.length;
      const requests = host.storageRequests().length;
      const { reading, source } = setUp();
      await reading.openBook('b1');
      const opened = source();
      expect(opened).toMatchObject({ kind: 'ranges', bookId: 'b1', file: { path: 'books/b1.pdf', size } });
      // The reader opens the document from what the open found.
      const load = loadPdf(pdfSourceOfReading(opened!));
      try {
        expect((await load.promise).numPages).toBeGreaterThan(0);
      } finally {
        await load.destroy();
      }
      const asked = host.bridge.calls.slice(calls).map((call) => call.cmd);
      opens.push({
        open,
        sizes: asked.filter((cmd) => cmd === 'book_file_size').length,
        wholeReads: asked.filter((cmd) => cmd === 'plugin:fs|read_file').length,
        commits: commits(host.storageRequests().slice(requests)),
      });
    }
    // The first open makes the map's main root; the next finds it laid out and writes nothing.
    expect(opens).toEqual([
      { open: 'first', sizes: 1, wholeReads: 0, commits: ['nodes=1 records=1'] },
      { open: 'again', sizes: 1, wholeReads: 0, commits: [] },
    ]);
  }, 60_000);

  it('reads an EPUB of the library whole for its reader, and frees those bytes when the book closes', async () => {
    host = installNativeStoreHost();
    const name = Object.keys(documents.facts).find((each) => documents.facts[each]!.kind === 'epub')!;
    const size = documents.bytes(name).byteLength;
    mkdirSync(join(host.dataDir, 'books'), { recursive: true });
    copyFileSync(join(documents.folder, name), join(host.dataDir, 'books', 'b2.epub'));
    await commitNewBook(testBook('b2', { format: 'epub', bytes: new ArrayBuffer(0), filePath: 'books/b2.epub', size }), []);
    const { reading, openBook, source } = setUp();
    await reading.openBook('b2');
    const opened = source();
    expect(opened).toMatchObject({ kind: 'file', bookId: 'b2' });
    const bytes = opened?.kind === 'file' ? opened.bytes : new ArrayBuffer(0);
    const view = new Uint8Array(bytes);
    expect(view.byteLength).toBe(size);
    // Read for this opening alone: closing gives its memory back at once, not at the page's next collection.
    openBook.close();
    expect([source(), bytes.byteLength, view.byteLength]).toEqual([null, 0, 0]);
  }, 60_000);
});
