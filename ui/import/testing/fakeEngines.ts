// Stand-ins for the PDF and EPUB engines, for tests of what races them:
// each open is held until the test settles it.
import { vi } from 'vitest';
import type { LoadPdfOptions, PdfLoad } from '../../documents/openPdf';

function held<T>() {
  let resolve: (value: T) => void = () => {};
  let reject: (reason: unknown) => void = () => {};
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

export interface HeldPdfLoad {
  buffer: ArrayBuffer;
  options: LoadPdfOptions;
  destroyed: boolean;
  open(document: FakePdfDocument): void;
  fail(error: unknown): void;
}

export interface FakePdfDocument {
  numPages: number;
  getPage: (page: number) => Promise<unknown>;
  getMetadata: () => Promise<{ info: Record<string, unknown> }>;
}

export function fakePdfDocument(extra: Partial<FakePdfDocument> = {}): FakePdfDocument {
  return {
    numPages: 3,
    getPage: async () => ({}),
    getMetadata: async () => ({ info: { EncryptFilterName: null } }),
    ...extra,
  };
}

/** `ready`: what the engine waits for before it starts on a document (its worker's preparation); nothing by default. */
export function fakePdfEngine({ ready }: { ready?: () => Promise<void> } = {}) {
  const loads: HeldPdfLoad[] = [];
  const loadPdf = vi.fn((buffer: ArrayBuffer, options: LoadPdfOptions = {}): PdfLoad => {
    const opening = held<FakePdfDocument>();
    const load: HeldPdfLoad = {
      buffer,
      options,
      destroyed: false,
      open: (document) => opening.resolve(document),
      fail: (error) => opening.reject(error),
    };
    loads.push(load);
    // As the engine does: it starts on the document once its worker is ready, at once where it needs no preparing.
    if (ready) void ready().then(() => options.onStart?.());
    else options.onStart?.();
    return {
      promise: opening.promise as unknown as PdfLoad['promise'],
      destroy: async () => {
        load.destroyed = true;
      },
    };
  });
  return { loads, loadPdf };
}

export interface HeldEpubBook {
  destroyed: boolean;
  open(): void;
  fail(error: unknown): void;
}

/** An EPUB book object whose open waits for the test; `firstSection` null means an empty spine. */
export function fakeEpubEngine({ firstSection = true, coverUrl = null as string | null } = {}) {
  const books: HeldEpubBook[] = [];
  const createEpubBook = vi.fn(async () => {
    const opened = held<void>();
    const book = {
      destroyed: false,
      open: () => opened.resolve(),
      fail: (error: unknown) => opened.reject(error),
    };
    books.push(book);
    return {
      open: () => opened.promise,
      ready: Promise.resolve(),
      spine: { first: () => (firstSection ? { load: async () => ({}) } : undefined) },
      load: async () => ({}),
      coverUrl: async () => coverUrl,
      destroy: () => {
        book.destroyed = true;
      },
    };
  });
  return { books, createEpubBook };
}
