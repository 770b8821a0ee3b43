// Cover sizes, and covers that cannot be made, with stand-in engines.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hugePng } from '../../e2e/fixtures/huge-pictures.mjs';
import { fakeEpubEngine, fakePdfDocument, fakePdfEngine } from './testing/fakeEngines';

const engines = vi.hoisted(() => ({
  pdf: undefined as unknown as ReturnType<typeof import('./testing/fakeEngines').fakePdfEngine>,
  epub: undefined as unknown as ReturnType<typeof import('./testing/fakeEngines').fakeEpubEngine>,
  prepare: undefined as unknown as () => Promise<void>,
  faces: undefined as unknown as () => Promise<void>,
  /** Workers ended, by the backstop or by a cover given up on while drawing. */
  ended: [] as unknown[],
}));
vi.mock('../documents/pdf/loadPdf', () => ({
  loadPdf: (...args: Parameters<typeof engines.pdf.loadPdf>) => engines.pdf.loadPdf(...args),
}));
vi.mock('../documents/pdf/pdfWorker', () => ({
  preparePdfWorker: () => engines.prepare(),
  endPdfWorker: (worker: unknown) => engines.ended.push(worker),
}));
vi.mock('../documents/pdf/fallbackFonts', () => ({
  loadFallbackFacesFor: () => engines.faces(),
  pageTextContent: async () => ({ items: [] }),
  textOfContent: () => '',
}));
vi.mock('./epubBooks', () => ({ createEpubBook: () => engines.epub.createEpubBook() }));

const { coverFromImage, imageCoverSize, makeCover, pageCoverSize } = await import('./covers');
const { setBackstopWatch } = await import('../documents/pdf/pageBackstop');
const { checkLimits, coverTimeoutMs } = await import('./importTimeouts');
const checkTimeoutMs = checkLimits.wallMs;

describe('cover sizes', () => {
  it.each([
    ['a small page is enlarged to fill the box', 120, 160, 240, 320],
    ['an A4 page fits the height', 595.276, 841.89, 226, 320],
    ['a wide page fits the width', 842, 595, 240, 170],
    ['a needle-thin page keeps a pixel of width', 1, 10_000, 1, 320],
    ['a flat page keeps a pixel of height', 10_000, 1, 240, 1],
  ])('%s: %s x %s gives %s x %s', (_case, width, height, coverWidth, coverHeight) => {
    expect(pageCoverSize(width, height)).toMatchObject({ width: coverWidth, height: coverHeight });
  });

  it.each([
    ['a small image stays as it is', 120, 160, 120, 160],
    ['a photograph is shrunk to the width', 410, 307, 240, 180],
    ['a tall image is shrunk to the height', 600, 1600, 120, 320],
    ['a needle-thin image keeps a pixel', 1, 10_000, 1, 320],
  ])('%s: %s x %s gives %s x %s', (_case, width, height, coverWidth, coverHeight) => {
    expect(imageCoverSize(width, height)).toMatchObject({ width: coverWidth, height: coverHeight });
  });
});

describe('covers that cannot be made', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    engines.pdf = fakePdfEngine({ ready: () => engines.prepare() });
    engines.epub = fakeEpubEngine();
    engines.prepare = async () => undefined;
    engines.faces = async () => undefined;
    engines.ended = [];
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
    setBackstopWatch({});
  });

  const making = (format: 'pdf' | 'epub' = 'pdf') => {
    const state = { cover: 'unset' as string | undefined };
    void makeCover(new ArrayBuffer(4), format).then((value) => (state.cover = value));
    return state;
  };

  it("give up on a page past its document's backstop, and end its worker", async () => {
    // The host reads a page that spends four minutes of the processor in a second.
    let processorMs = 0;
    setBackstopWatch({ read: async () => ({ processorMs: (processorMs += 240_000), workerProcessorMs: processorMs, residentBytes: 0 }) });
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({} as RenderingContext);
    const page = {
      getViewport: () => ({ width: 600, height: 800 }),
      render: () => ({ promise: new Promise(() => {}) }),
    };
    const state = making('pdf');
    await vi.advanceTimersByTimeAsync(0);
    engines.pdf.loads[0]!.open(fakePdfDocument({ getPage: async () => page }));
    await vi.advanceTimersByTimeAsync(999);
    expect(state.cover).toBe('unset');
    await vi.advanceTimersByTimeAsync(1);
    expect(state.cover).toBeUndefined();
    expect(engines.ended).toHaveLength(1);
  });

  it("give up on a document that does not open again within the open check's time, and destroy the load", async () => {
    const state = making();
    await vi.advanceTimersByTimeAsync(checkTimeoutMs - 1);
    expect(state.cover).toBe('unset');
    await vi.advanceTimersByTimeAsync(1);
    expect(state.cover).toBeUndefined();
    expect(engines.pdf.loads[0]!.destroyed).toBe(true);
    // Nothing was drawn: the worker stays for the next document.
    expect(engines.ended).toHaveLength(0);
  });

  it('give the drawing 10 seconds from when the document is open, however long the engine took', async () => {
    engines.prepare = () => new Promise((resolve) => setTimeout(resolve, 90_000));
    const state = making();
    await vi.advanceTimersByTimeAsync(90_000 + checkTimeoutMs - 1);
    engines.pdf.loads[0]!.open(fakePdfDocument({ getPage: () => new Promise(() => {}) }));
    await vi.advanceTimersByTimeAsync(coverTimeoutMs - 1);
    expect(state.cover).toBe('unset');
    await vi.advanceTimersByTimeAsync(1);
    expect(state.cover).toBeUndefined();
    expect(engines.pdf.loads[0]!.destroyed).toBe(true);
  });

  it("give the drawing 10 seconds of its own after the fallback faces of the page, however long their first fetch took", async () => {
    engines.faces = () => new Promise((resolve) => setTimeout(resolve, 90_000));
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({} as RenderingContext);
    const page = {
      getViewport: () => ({ width: 600, height: 800 }),
      render: () => ({ promise: new Promise(() => {}) }),
    };
    const state = making();
    await vi.advanceTimersByTimeAsync(0);
    engines.pdf.loads[0]!.open(fakePdfDocument({ getPage: async () => page }));
    await vi.advanceTimersByTimeAsync(90_000 + coverTimeoutMs - 1);
    expect(state.cover).toBe('unset');
    expect(engines.ended).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(state.cover).toBeUndefined();
    expect(engines.pdf.loads[0]!.destroyed).toBe(true);
    // The page still drawing in the worker goes with it, before the reader opens the book there.
    await vi.advanceTimersByTimeAsync(0);
    expect(engines.ended).toHaveLength(1);
  });

  it("give up on an EPUB that does not open within the open check's time, and destroy the book", async () => {
    const state = making('epub');
    await vi.advanceTimersByTimeAsync(checkTimeoutMs - 1);
    expect(state.cover).toBe('unset');
    await vi.advanceTimersByTimeAsync(1);
    expect(state.cover).toBeUndefined();
    expect(engines.epub.books[0]!.destroyed).toBe(true);
  });

  it('never ask for a password: a locked PDF gets no cover', async () => {
    const making = makeCover(new ArrayBuffer(4), 'pdf');
    await vi.advanceTimersByTimeAsync(0);
    expect(engines.pdf.loads[0]!.options.askPassword).toBeUndefined();
    engines.pdf.loads[0]!.fail(Object.assign(new Error('No password given'), { name: 'PasswordException' }));
    await expect(making).resolves.toBeUndefined();
  });

  it('leave an EPUB without a cover image without a cover', async () => {
    const making = makeCover(new ArrayBuffer(4), 'epub');
    await vi.advanceTimersByTimeAsync(0);
    engines.epub.books[0]!.open();
    await expect(making).resolves.toBeUndefined();
    expect(engines.epub.books[0]!.destroyed).toBe(true);
  });

  it('leave an EPUB whose cover image declares 20,000 × 20,000 pixels without a cover, never decoding it', async () => {
    engines.epub = fakeEpubEngine({ coverUrl: 'blob:tervalon://localhost/cover' });
    vi.stubGlobal('fetch', async () => new Response(new Uint8Array(hugePng())));
    const images = vi.fn();
    vi.stubGlobal(
      'Image',
      class {
        naturalWidth = 20_000;
        naturalHeight = 20_000;
        constructor() {
          images();
        }
        decode = async () => undefined;
      },
    );
    const making = makeCover(new ArrayBuffer(4), 'epub');
    await vi.advanceTimersByTimeAsync(0);
    engines.epub.books[0]!.open();
    await expect(making).resolves.toBeUndefined();
    expect(images).not.toHaveBeenCalled();
  });

  it.each([
    ['with a size of its own', '<svg xmlns="http://www.w3.org/2000/svg" width="600" height="800"/>', [600, 800], [240, 320]],
    ['without one, drawn to the cover box', '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 3 4"/>', [0, 0], [240, 320]],
  ])('make a cover of an EPUB whose cover image is an SVG %s', async (_name, svg, [naturalWidth, naturalHeight], [width, height]) => {
    engines.epub = fakeEpubEngine({ coverUrl: 'blob:tervalon://localhost/cover' });
    vi.stubGlobal('fetch', async () => new Response(svg, { headers: { 'content-type': 'image/svg+xml' } }));
    vi.stubGlobal(
      'Image',
      class {
        naturalWidth = naturalWidth!;
        naturalHeight = naturalHeight!;
        decode = async () => undefined;
      },
    );
    const drawn: number[][] = [];
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({
      fillRect: () => undefined,
      drawImage: (_image: unknown, ...box: number[]) => drawn.push(box),
    } as unknown as CanvasRenderingContext2D);
    vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockReturnValue('data:image/jpeg;base64,AAAA');
    const making = makeCover(new ArrayBuffer(4), 'epub');
    await vi.advanceTimersByTimeAsync(0);
    engines.epub.books[0]!.open();
    await expect(making).resolves.toBe('data:image/jpeg;base64,AAAA');
    expect(drawn).toEqual([[0, 0, width, height]]);
  });

  it('leave an EPUB whose SVG cover carries a picture without a cover', async () => {
    engines.epub = fakeEpubEngine({ coverUrl: 'blob:tervalon://localhost/cover' });
    const svg = `<svg xmlns="http://www.w3.org/2000/svg"><image href="data:image/png;base64,${hugePng().toString('base64')}"/></svg>`;
    vi.stubGlobal('fetch', async () => new Response(svg, { headers: { 'content-type': 'image/svg+xml' } }));
    const images = vi.fn();
    vi.stubGlobal('Image', class { constructor() { images(); } });
    const making = makeCover(new ArrayBuffer(4), 'epub');
    await vi.advanceTimersByTimeAsync(0);
    engines.epub.books[0]!.open();
    await expect(making).resolves.toBeUndefined();
    expect(images).not.toHaveBeenCalled();
  });

  it('say so when the page has no canvas to draw on', () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    expect(() => coverFromImage(new Image(), 100, 100)).toThrow('Canvas unavailable');
  });
});
