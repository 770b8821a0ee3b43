// @vitest-environment node
// The open check's rules with stand-in engines: time-outs under fake timers,
// the errors a reader can see, and the decryption hand-over.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PdfPasswordCancelled } from '../documents/pdf/pdfPasswords';
import { fakeEpubEngine, fakePdfDocument, fakePdfEngine, type HeldPdfLoad } from './testing/fakeEngines';

const engines = vi.hoisted(() => ({
  pdf: undefined as unknown as ReturnType<typeof import('./testing/fakeEngines').fakePdfEngine>,
  epub: undefined as unknown as ReturnType<typeof import('./testing/fakeEngines').fakeEpubEngine>,
  decrypt: undefined as unknown as (buffer: ArrayBuffer) => Promise<ArrayBuffer>,
  prepare: undefined as unknown as () => Promise<void>,
}));
vi.mock('../documents/pdf/loadPdf', () => ({
  loadPdf: (...args: Parameters<typeof engines.pdf.loadPdf>) => engines.pdf.loadPdf(...args),
}));
vi.mock('../documents/pdf/pdfWorker', () => ({
  preparePdfWorker: () => engines.prepare(),
}));
vi.mock('../documents/pdf/decryptPdf', () => ({ decryptPdfForImport: (buffer: ArrayBuffer) => engines.decrypt(buffer) }));
vi.mock('./epubBooks', () => ({ createEpubBook: () => engines.epub.createEpubBook() }));

const { checkDocumentOpens, prepareImportDocument } = await import('./importChecks');
const { setBackstopWatch } = await import('../documents/pdf/pageBackstop');
// Where nothing measures the engine (a browser), the check's clock is the wall's, and long.
const { wallMs } = (await import('./importTimeouts')).checkLimits;

const timeoutText = 'Book validation timed out. Please try again later.';
const cannotOpen =
  'This book cannot be opened. It may be damaged, password protected or rights protected. Use a book you can read normally.';

async function settled<T>(promise: Promise<T>) {
  const state = { done: false, error: undefined as unknown };
  promise.then(
    () => (state.done = true),
    (error: unknown) => Object.assign(state, { done: true, error }),
  );
  await vi.advanceTimersByTimeAsync(0);
  return state;
}

beforeEach(() => {
  vi.useFakeTimers();
  engines.pdf = fakePdfEngine({ ready: () => engines.prepare() });
  engines.epub = fakeEpubEngine();
  engines.decrypt = vi.fn(async () => new ArrayBuffer(8));
  engines.prepare = async () => undefined;
});
afterEach(() => {
  vi.useRealTimers();
  setBackstopWatch({});
});

describe('the open check against its clock', () => {
  it.each([
    // The host reads the web process's processor time: 30 s of it, however long on the wall.
    ['a quiet machine in the host', 1000, 30_000],
    ['a busy machine in the host, which gives the page a tenth of a core', 100, 300_000],
    ['a browser, where nothing measures the engine', null, wallMs],
  ])('gives up on %s after %s ms of work a second, at %s ms of the wall, and destroys what it opened', async (_case, perSecond, givesUpAt) => {
    let processorMs = 0;
    setBackstopWatch({
      read: async () => (perSecond === null ? null : { processorMs, workerProcessorMs: processorMs, residentBytes: 0 }),
    });
    const state = await settled(checkDocumentOpens(new ArrayBuffer(4), 'pdf'));
    for (let second = 1; second < givesUpAt / 1000; second += 1) {
      processorMs += perSecond ?? 0;
      await vi.advanceTimersByTimeAsync(1000);
    }
    expect(state.done).toBe(false);
    processorMs += perSecond ?? 0;
    await vi.advanceTimersByTimeAsync(1000);
    expect(state.error).toMatchObject({ message: timeoutText });
    expect(engines.pdf.loads[0]!.destroyed).toBe(true);
  });

  it('does not run while the password prompt is open, and gives a fresh 30 seconds after each answer', async () => {
    const state = await settled(checkDocumentOpens(new ArrayBuffer(4), 'pdf'));
    const { options } = engines.pdf.loads[0]!;
    await vi.advanceTimersByTimeAsync(wallMs - 5000);
    options.onPrompt?.();
    await vi.advanceTimersByTimeAsync(2 * wallMs);
    expect(state.done).toBe(false);
    options.onResume?.();
    await vi.advanceTimersByTimeAsync(wallMs - 10_000);
    options.onPrompt?.();
    await vi.advanceTimersByTimeAsync(60_000);
    options.onResume?.();
    await vi.advanceTimersByTimeAsync(wallMs - 1000);
    expect(state.done).toBe(false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(state.error).toMatchObject({ message: timeoutText });
  });

  const after = (ms: number) => () => new Promise<void>((resolve) => setTimeout(resolve, ms));
  it('starts counting once the app is ready for the document: the engine and its fonts took 10 minutes', async () => {
    engines.prepare = after(600_000);
    const state = await settled(checkDocumentOpens(new ArrayBuffer(4), 'pdf'));
    await vi.advanceTimersByTimeAsync(600_000);
    expect(engines.pdf.loads).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(wallMs - 1000);
    expect(state.done).toBe(false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(state.error).toMatchObject({ message: timeoutText });
  });

  it('stops an EPUB that never opens and destroys the book', async () => {
    const state = await settled(checkDocumentOpens(new ArrayBuffer(4), 'epub'));
    await vi.advanceTimersByTimeAsync(wallMs);
    expect(state.error).toMatchObject({ message: timeoutText });
    expect(engines.epub.books[0]!.destroyed).toBe(true);
  });

  it('goes no further when the document arrives after the time-out', async () => {
    const onDocument = vi.fn();
    const getPage = vi.fn(async () => ({}));
    const state = await settled(checkDocumentOpens(new ArrayBuffer(4), 'pdf', onDocument));
    await vi.advanceTimersByTimeAsync(wallMs);
    engines.pdf.loads[0]!.open(fakePdfDocument({ getPage }));
    await vi.advanceTimersByTimeAsync(0);
    expect(state.error).toMatchObject({ message: timeoutText });
    expect(getPage).not.toHaveBeenCalled();
    expect(onDocument).not.toHaveBeenCalled();
  });
});

describe('what a failed check tells the reader', () => {
  const cancelled = new PdfPasswordCancelled();
  it.each([
    ['an engine error', (load: HeldPdfLoad) => load.fail(new Error('Invalid PDF structure.')), cannotOpen],
    ['a document without pages', (load: HeldPdfLoad) => load.open(fakePdfDocument({ numPages: 0 })), cannotOpen],
    [
      'a first page that fails',
      (load: HeldPdfLoad) => load.open(fakePdfDocument({ getPage: () => Promise.reject(new Error('bad page')) })),
      cannotOpen,
    ],
    ['a cancelled password', (load: HeldPdfLoad) => load.fail(cancelled), cancelled.message],
  ])('%s', async (_case, settle, message) => {
    const checking = checkDocumentOpens(new ArrayBuffer(4), 'pdf');
    await vi.advanceTimersByTimeAsync(0);
    settle(engines.pdf.loads[0]!);
    const failure = await checking.catch((error: unknown) => error);
    expect(failure).toMatchObject({ message });
    if (message === cancelled.message) expect(failure).toBe(cancelled);
    expect(engines.pdf.loads[0]!.destroyed).toBe(true);
  });

  // Each limit the check watches is named by its refusal: a book that takes
  // too much memory to open is too large, not slow.
  const tooLarge = 'This book cannot be opened because one of its files is too large.';
  it.each<[string, 'pdf' | 'epub', { processorMs: number; residentBytes: number }, string]>([
    ['a PDF that takes 30 s of the processor', 'pdf', { processorMs: 30_000, residentBytes: 0 }, timeoutText],
    ['a PDF that grows the page by 1 GiB', 'pdf', { processorMs: 1000, residentBytes: 2 ** 30 }, tooLarge],
    ['an EPUB that grows the page by 1 GiB', 'epub', { processorMs: 1000, residentBytes: 2 ** 30 }, tooLarge],
    ['a PDF that takes both in the same second', 'pdf', { processorMs: 30_000, residentBytes: 2 ** 30 }, tooLarge],
  ])('refuses %s in the words of the limit it passed', async (_case, format, grown, message) => {
    let cost = { processorMs: 0, workerProcessorMs: 0, residentBytes: 4096 };
    setBackstopWatch({ read: async () => cost });
    const state = await settled(checkDocumentOpens(new ArrayBuffer(4), format));
    cost = { processorMs: grown.processorMs, workerProcessorMs: grown.processorMs, residentBytes: 4096 + grown.residentBytes };
    await vi.advanceTimersByTimeAsync(1000);
    expect(state.error).toMatchObject({ message });
  });

  it('turns a failing document callback and an EPUB without a spine item into the cannot-be-opened error', async () => {
    const checking = checkDocumentOpens(new ArrayBuffer(4), 'pdf', () => Promise.reject(new Error('writer failed')));
    await vi.advanceTimersByTimeAsync(0);
    engines.pdf.loads[0]!.open(fakePdfDocument());
    await expect(checking).rejects.toMatchObject({ message: cannotOpen });

    engines.epub = fakeEpubEngine({ firstSection: false });
    const epub = checkDocumentOpens(new ArrayBuffer(4), 'epub');
    await vi.advanceTimersByTimeAsync(0);
    engines.epub.books[0]!.open();
    await expect(epub).rejects.toMatchObject({ message: cannotOpen });
    expect(engines.epub.books[0]!.destroyed).toBe(true);
  });
});

describe('preparing a document for the library', () => {
  it('hands back the very buffer it was given when nothing is encrypted, after one check', async () => {
    const bytes = new ArrayBuffer(4);
    const preparing = prepareImportDocument(bytes, 'pdf');
    await vi.advanceTimersByTimeAsync(0);
    engines.pdf.loads[0]!.open(fakePdfDocument());
    await expect(preparing).resolves.toBe(bytes);
    expect(engines.pdf.loads).toHaveLength(1);
    expect(engines.decrypt).not.toHaveBeenCalled();
  });

  it('decrypts an encrypted PDF from the checked buffer and checks the result once more', async () => {
    const bytes = new ArrayBuffer(4);
    const decrypted = new ArrayBuffer(6);
    engines.decrypt = vi.fn(async () => decrypted);
    const preparing = prepareImportDocument(bytes, 'pdf');
    await vi.advanceTimersByTimeAsync(0);
    const encrypted = { info: { EncryptFilterName: 'Standard' } };
    engines.pdf.loads[0]!.open(fakePdfDocument({ getMetadata: async () => encrypted }));
    await vi.advanceTimersByTimeAsync(0);
    expect(engines.decrypt).toHaveBeenCalledWith(bytes);
    expect(engines.pdf.loads[1]!.buffer).toBe(decrypted);
    engines.pdf.loads[1]!.open(fakePdfDocument());
    await expect(preparing).resolves.toBe(decrypted);
  });

  it('reports a failed decryption as a book that cannot be opened', async () => {
    engines.decrypt = vi.fn(async () => {
      throw new Error('Invalid PDF object after decryption');
    });
    const preparing = prepareImportDocument(new ArrayBuffer(4), 'pdf');
    await vi.advanceTimersByTimeAsync(0);
    engines.pdf.loads[0]!.open(fakePdfDocument({ getMetadata: async () => ({ info: { EncryptFilterName: 'Standard' } }) }));
    await expect(preparing).rejects.toMatchObject({ message: cannotOpen });
  });
});
