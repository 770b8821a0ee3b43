// Cover sizes, and covers that cannot be made, with stand-in engines.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeEpubEngine, fakePdfEngine } from './testing/fakeEngines';

const engines = vi.hoisted(() => ({
  pdf: undefined as unknown as ReturnType<typeof import('./testing/fakeEngines').fakePdfEngine>,
  epub: undefined as unknown as ReturnType<typeof import('./testing/fakeEngines').fakeEpubEngine>,
}));
vi.mock('../reader/pdf/loadPdf', () => ({
  loadPdf: (...args: Parameters<typeof engines.pdf.loadPdf>) => engines.pdf.loadPdf(...args),
}));
vi.mock('../reader/pdf/pdfWorker', () => ({ preparePdfWorker: async () => undefined }));
vi.mock('./epubBooks', () => ({ createEpubBook: () => engines.epub.createEpubBook() }));

const { coverFromImage, imageCoverSize, makeCover, pageCoverSize } = await import('./covers');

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
    engines.pdf = fakePdfEngine();
    engines.epub = fakeEpubEngine();
  });
  afterEach(() => vi.useRealTimers());

  it('give up after 10 seconds with no cover, and the opened document is destroyed', async () => {
    let cover: string | undefined = 'unset';
    void makeCover(new ArrayBuffer(4), 'pdf').then((value) => (cover = value));
    await vi.advanceTimersByTimeAsync(9_999);
    expect(cover).toBe('unset');
    await vi.advanceTimersByTimeAsync(1);
    expect(cover).toBeUndefined();
    expect(engines.pdf.loads[0]!.destroyed).toBe(true);
  });

  it('never ask for a password: a locked PDF gets no cover', async () => {
    const making = makeCover(new ArrayBuffer(4), 'pdf');
    await vi.advanceTimersByTimeAsync(0);
    expect(engines.pdf.loads[0]!.options.interactive).toBe(false);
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

  it('say so when the page has no canvas to draw on', () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    expect(() => coverFromImage(new Image(), 100, 100)).toThrow('Canvas unavailable');
  });
});
