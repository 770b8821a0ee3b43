// @vitest-environment node
// The library's top PDF read ahead on real documents: the page at its saved
// place, from the list's bytes or from the host's book file in ranges; the
// fallback faces that page needs and no other; a book that cannot be opened
// left to the reader without a word or a prompt; a stop that lets the
// document go at once.
import { copyFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PDFDocumentProxy } from 'pdfjs-dist';
import { makeRealDocuments, type RealDocuments } from '../../import/testing/realDocuments';
import { openBookFileReader } from '../../store/bookFiles';
import { installNativeStoreHost, type NativeStoreHost } from '../../store/contract/nativeStoreHost';
import type { FirstUse, WarmedBook } from './warmPdfBook';

// The engine's build for older environments runs under Node; the page uses the current one.
vi.mock('pdfjs-dist', () => import('pdfjs-dist/legacy/build/pdf.mjs'));

const prompts = vi.hoisted(() => ({ count: 0 }));
vi.mock('../../dialogs/appDialog', () => ({
  promptPassword: async () => {
    prompts.count += 1;
    return null;
  },
}));

/** The page's font facility: which faces were asked for, and a way to hold their loading. */
const fonts = { asked: [] as string[], added: [] as string[], hold: Promise.resolve() };
class RecordingFontFace {
  constructor(readonly family: string) {
    fonts.asked.push(family);
  }
  async load(): Promise<this> {
    await fonts.hold;
    return this;
  }
}

let documents: RealDocuments;
let host: NativeStoreHost | undefined;
beforeAll(async () => {
  documents = makeRealDocuments('pdf');
  globalThis.pdfjsWorker = await import('pdfjs-dist/legacy/build/pdf.worker.mjs');
}, 60_000);
beforeEach(() => {
  vi.stubGlobal('window', globalThis);
  vi.stubGlobal('FontFace', RecordingFontFace);
  vi.stubGlobal('document', {
    baseURI: 'http://localhost/',
    fonts: { add: (face: RecordingFontFace) => fonts.added.push(face.family) },
  });
  fonts.asked = [];
  fonts.added = [];
  fonts.hold = Promise.resolve();
  prompts.count = 0;
  // Each case starts on a page whose fonts nothing has loaded yet.
  vi.resetModules();
});
afterEach(async () => {
  await host?.uninstall();
  host = undefined;
});
afterAll(() => vi.unstubAllGlobals());

type From = 'bytes' | 'host file';

/** The book as the reader would open it: its bytes in a browser, its host file in ranges. */
function listed(name: string, from: From, position: string | null = null, filePath = 'books/book.bin'): WarmedBook & { bytes: ArrayBuffer } {
  if (from === 'bytes') {
    const bytes = documents.bytes(name);
    return { bytes, position, source: async () => bytes };
  }
  host = installNativeStoreHost({ withStore: false });
  mkdirSync(join(host.dataDir, 'books'), { recursive: true });
  copyFileSync(join(documents.folder, name), join(host.dataDir, 'books', 'book.bin'));
  return { bytes: new ArrayBuffer(0), position, source: () => openBookFileReader(filePath) };
}

/** Notes the page the warm-up used its faces on, and which faces were in the page by then. */
function recordingFirstUse() {
  const used: { page: number; added: string[] }[] = [];
  const firstUse: FirstUse = async (_document, pageNumber) => {
    used.push({ page: pageNumber, added: [...fonts.added] });
  };
  return { used, firstUse };
}

async function warmPdfBook() {
  return (await import('./warmPdfBook')).warmPdfBook;
}

describe("the library's top PDF read ahead", () => {
  it.each([
    { name: 'usrguide.pdf', position: null, from: 'bytes' as const, page: 1, faces: ['TervalonPDF-latin'] },
    { name: 'usrguide.pdf', position: '5', from: 'host file' as const, page: 5, faces: ['TervalonPDF-latin'] },
    { name: 'ctex.pdf', position: '3', from: 'host file' as const, page: 3, faces: ['TervalonPDF-latin', 'TervalonPDF-sc'] },
    { name: 'ctex.pdf', position: '3', from: 'bytes' as const, page: 3, faces: ['TervalonPDF-latin', 'TervalonPDF-sc'] },
    // A saved place past the end, as a shorter copy of the book may leave: the last page, as the reader shows.
    { name: 'usrguide.pdf', position: '400', from: 'host file' as const, page: 21, faces: ['TervalonPDF-latin'] },
  ])(
    'reads page $page of $name (saved place $position) from its $from and loads exactly the faces $faces before using them',
    async ({ name, position, from, page, faces }) => {
      const book = listed(name, from, position);
      const { used, firstUse } = recordingFirstUse();
      await (await warmPdfBook())(book, new AbortController().signal, firstUse);
      expect(fonts.asked).toEqual(faces);
      expect(used).toEqual([{ page, added: faces }]);
      // The list's own bytes stay whole for the reader.
      if (from === 'bytes') expect(book.bytes.byteLength).toBe(documents.bytes(name).byteLength);
      expect(prompts.count).toBe(0);
    },
    60_000,
  );

  it('reads a large host file in ranges, not whole, for the one page', async () => {
    const book = listed('source2e.pdf', 'host file', '600');
    const { used, firstUse } = recordingFirstUse();
    await (await warmPdfBook())(book, new AbortController().signal, firstUse);
    expect(used.map((use) => use.page)).toEqual([600]);
    const read = host!.bridge.calls.flatMap((call) => {
      if (call.cmd === 'read_book_range') return [(call.payload as { length: number }).length];
      if (call.cmd === 'read_book_ranges') return (call.payload as { ranges: [number, number][] }).ranges.map(([, length]) => length);
      return [];
    });
    expect(read.reduce((sum, length) => sum + length, 0)).toBeLessThan(documents.bytes('source2e.pdf').byteLength / 2);
    expect(host!.bridge.commands()).not.toContain('plugin:fs|read_file');
  }, 60_000);

  it('reads no more of the file than its bound, and leaves a page that needs more to the reader', async () => {
    const book = listed('source2e.pdf', 'host file', '600');
    const { used, firstUse } = recordingFirstUse();
    const readBytes = 256 * 1024;
    await expect((await warmPdfBook())(book, new AbortController().signal, firstUse, { readBytes })).resolves.toBeUndefined();
    expect(used).toEqual([]);
    const read = host!.bridge.calls.flatMap((call) => {
      if (call.cmd === 'read_book_range') return [(call.payload as { length: number }).length];
      if (call.cmd === 'read_book_ranges') return (call.payload as { ranges: [number, number][] }).ranges.map(([, length]) => length);
      return [];
    });
    expect(read.reduce((sum, length) => sum + length, 0)).toBeLessThanOrEqual(readBytes);
  }, 60_000);

  it.each([
    { case: 'a book that needs a password', book: () => listed('user-password-aes256.pdf', 'host file') },
    { case: 'a damaged PDF', book: () => listed('damaged.pdf', 'bytes') },
    { case: 'a PDF without a page', book: () => listed('no-pages.pdf', 'bytes') },
    { case: 'a host book whose file has gone', book: () => listed('usrguide.pdf', 'host file', null, 'books/gone.bin') },
    { case: 'a book whose file is not on this device', book: () => ({ source: async () => null }) },
  ])('leaves $case to the reader: no prompt, no face, no error', async ({ book }) => {
    const { used, firstUse } = recordingFirstUse();
    await expect((await warmPdfBook())(book(), new AbortController().signal, firstUse)).resolves.toBeUndefined();
    expect(prompts.count).toBe(0);
    expect(fonts.asked).toEqual([]);
    expect(used).toEqual([]);
  }, 60_000);

  it('a stop while the face loads ends it at once, before the face is used', async () => {
    let release = () => {};
    fonts.hold = new Promise<void>((resolve) => (release = resolve));
    const stop = new AbortController();
    const { used, firstUse } = recordingFirstUse();
    const warming = (await warmPdfBook())(listed('ctex.pdf', 'bytes', '3'), stop.signal, firstUse);
    await vi.waitFor(() => expect(fonts.asked).toContain('TervalonPDF-sc'), { timeout: 30_000 });
    stop.abort();
    await expect(warming).rejects.toThrow();
    // The face goes on loading for the reader, who will need it, but nothing uses it here.
    release();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(used).toEqual([]);
  }, 60_000);

  it('a stop while the page is drawn destroys the document at once, without waiting for the drawing', async () => {
    const stop = new AbortController();
    let opened: PDFDocumentProxy | undefined;
    const drawing: FirstUse = (document) => {
      opened = document;
      return new Promise(() => {});
    };
    const warming = (await warmPdfBook())(listed('usrguide.pdf', 'bytes'), stop.signal, drawing);
    await vi.waitFor(() => expect(opened).toBeDefined(), { timeout: 30_000 });
    stop.abort();
    await expect(warming).rejects.toThrow();
    expect(opened!.loadingTask.destroyed).toBe(true);
  }, 60_000);
});

/** Local storage of one device, across the pages it loads. */
function deviceStorage(): () => Storage {
  const items = new Map<string, string>();
  const storage = {
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key),
  } as Storage;
  return () => storage;
}

describe('the bounds of the page read ahead', () => {
  const never: FirstUse = () => new Promise(() => {});

  it('never reads ahead again a book whose read-ahead the page did not survive, and goes on with the others', async () => {
    const storage = deviceStorage();
    const { warmUpRecord } = await import('./warmUpRecord');
    // The last page's process ended while it drew this book ahead.
    warmUpRecord(storage).started('book-that-ended-the-page');
    const books = warmUpRecord(storage);
    const { used, firstUse } = recordingFirstUse();
    const warm = await warmPdfBook();
    await warm({ ...listed('usrguide.pdf', 'bytes'), id: 'book-that-ended-the-page' }, new AbortController().signal, firstUse, { books });
    expect(used).toEqual([]);
    await warm({ ...listed('usrguide.pdf', 'bytes'), id: 'another-book' }, new AbortController().signal, firstUse, { books });
    expect(used.map((use) => use.page)).toEqual([1]);
    // A page loaded next still keeps the first out, and still reads the other.
    const next = warmUpRecord(storage);
    expect([next.mayWarm('book-that-ended-the-page'), next.mayWarm('another-book')]).toEqual([false, true]);
  }, 60_000);

  /** The host's reading of the web process: each reading `processorMs` more than the last. */
  async function hostSpending(processorMs: number) {
    const { setBackstopWatch } = await import('../../documents/pdf/pageBackstop');
    let spent = 0;
    setBackstopWatch({ read: async () => ({ processorMs: (spent += processorMs), workerProcessorMs: spent, residentBytes: 0 }) });
  }

  it("stops a page past its document's backstop, and never reads that book ahead again", async () => {
    const storage = deviceStorage();
    const { warmUpRecord } = await import('./warmUpRecord');
    const books = warmUpRecord(storage);
    const warm = await warmPdfBook();
    const book = { ...listed('usrguide.pdf', 'bytes'), id: 'costly-book' };
    // The drawing never ends, spending the whole backstop in a reading.
    const { pageLimits } = await import('../../documents/pdf/pageBackstop');
    await hostSpending(pageLimits.processorMs);
    await expect(warm(book, new AbortController().signal, never, { books })).resolves.toBeUndefined();
    expect(warmUpRecord(storage).mayWarm('costly-book')).toBe(false);
    const { used, firstUse } = recordingFirstUse();
    await warm(book, new AbortController().signal, firstUse, { books });
    expect(used).toEqual([]);
  }, 60_000);

  it('keeps a good book that took long only because the machine was busy', async () => {
    const storage = deviceStorage();
    const { warmUpRecord } = await import('./warmUpRecord');
    const books = warmUpRecord(storage);
    const book = { ...listed('usrguide.pdf', 'bytes'), id: 'good-book' };
    // The drawing takes seconds of the wall, while the page gets a tenth of a core.
    await hostSpending(100);
    let used = false;
    const slowDrawing: FirstUse = async () => {
      await new Promise((resolve) => setTimeout(resolve, 1_500));
      used = true;
    };
    await (await warmPdfBook())(book, new AbortController().signal, slowDrawing, { books });
    expect(used).toBe(true);
    expect(warmUpRecord(storage).mayWarm('good-book')).toBe(true);
  }, 60_000);

  it.each([
    ['a browser tab that did not hear its close', false, undefined, false],
    ['the host loaded after its page process ended', true, 'tervalon://localhost/?restarted', false],
    ['the host started again after its window was closed', true, 'tervalon://localhost/', true],
  ])('a mark found by %s keeps the book out unless the last page merely closed', async (_case, inHost, loadedFrom, mayWarm) => {
    const { warmUpRecord } = await import('./warmUpRecord');
    const storage = deviceStorage();
    warmUpRecord(storage).started('book-read-at-the-close');
    const page = globalThis as Record<string, unknown>;
    const timing = Object.getOwnPropertyDescriptor(globalThis, 'performance');
    Object.defineProperty(globalThis, 'performance', {
      configurable: true,
      value: { getEntriesByType: () => (loadedFrom ? [{ name: loadedFrom }] : []) },
    });
    if (inHost) page.__TERVALON_IPC__ = {};
    try {
      expect(warmUpRecord(storage).mayWarm('book-read-at-the-close')).toBe(mayWarm);
    } finally {
      if (timing) Object.defineProperty(globalThis, 'performance', timing);
      delete page.__TERVALON_IPC__;
    }
  });

  it('a reload of the page during a read-ahead keeps nothing out; storage that fails keeps nothing out either', async () => {
    const { warmUpRecord } = await import('./warmUpRecord');
    const storage = deviceStorage();
    const listeners = new EventTarget();
    vi.stubGlobal('addEventListener', listeners.addEventListener.bind(listeners));
    vi.stubGlobal('removeEventListener', listeners.removeEventListener.bind(listeners));
    warmUpRecord(storage).started('book-read-at-the-reload');
    listeners.dispatchEvent(new Event('pagehide'));
    expect(warmUpRecord(storage).mayWarm('book-read-at-the-reload')).toBe(true);

    const failing = () => {
      throw new Error('storage refused');
    };
    const books = warmUpRecord(failing);
    books.started('any-book');
    books.ended('any-book', true);
    expect(books.mayWarm('other-book')).toBe(true);
  });
});
