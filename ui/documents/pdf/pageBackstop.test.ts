// @vitest-environment node
// The backstop of an open document: what it counts, what it stops, and the
// worker that ends with the document. The cost is the host's reading, given
// by the test; the documents and their worker are the engine's own.
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { PDFWorker } from 'pdfjs-dist';
import { loadPdf } from './loadPdf';
import { pageLimits, PageStopped, setBackstopWatch, underBackstop, watchCost, type EngineCost } from './pageBackstop';
import { tinyPdf } from './warmPdfPage';

// The engine's build for older environments runs under Node; the page uses the current one.
vi.mock('pdfjs-dist', () => import('pdfjs-dist/legacy/build/pdf.mjs'));

const workers = vi.hoisted(() => ({ made: [] as PDFWorker[] }));
// Node has no workers: each document gets the engine's own worker that runs in this thread.
vi.mock('./pdfWorker', async (original) => {
  const { PDFWorker: Worker } = await import('pdfjs-dist');
  return {
    ...(await original<typeof import('./pdfWorker')>()),
    ownPdfWorker: async () => {
      const worker = new Worker();
      workers.made.push(worker);
      return worker;
    },
  };
});

beforeAll(async () => {
  globalThis.pdfjsWorker = await import('pdfjs-dist/legacy/build/pdf.worker.mjs');
});
afterEach(() => {
  vi.useRealTimers();
  setBackstopWatch({});
});

const MiB = 2 ** 20;

describe('the cost watch', () => {
  it.each([
    { what: 'a runaway spending a whole core', perSecond: { processorMs: 1000, grownBytes: 0 }, spentAt: 240 },
    { what: 'a runaway growing by 64 MiB a second', perSecond: { processorMs: 50, grownBytes: 64 * MiB }, spentAt: 16 },
    // What earlier work let go of first (a cover's ended worker) is no room for the runaway.
    { what: 'a runaway growing by 64 MiB a second after 512 MiB were let go of', perSecond: { processorMs: 50, grownBytes: 64 * MiB }, spentAt: 17, freedFirst: 512 * MiB },
    { what: 'a good scanned page given a tenth of a core for twenty minutes', perSecond: { processorMs: 100, grownBytes: MiB / 4 }, spentAt: null },
    { what: 'a page where nothing measures the engine', perSecond: null, spentAt: 1200 },
  ])('$what: spent after $spentAt s', async ({ perSecond, spentAt, freedFirst = 0 }) => {
    vi.useFakeTimers();
    const cost: EngineCost = { processorMs: 0, workerProcessorMs: 0, residentBytes: 2 ** 31 };
    setBackstopWatch({ read: async () => (perSecond ? { ...cost } : null), now: () => Date.now() });
    let spentAfter: number | null = null;
    const watch = watchCost(
      () => pageLimits,
      () => (spentAfter = second),
    );
    let second = 0;
    while (second < 1200 && spentAfter === null) {
      second += 1;
      cost.processorMs += perSecond?.processorMs ?? 0;
      cost.residentBytes += (perSecond?.grownBytes ?? 0) - (second === 1 ? freedFirst : 0);
      await vi.advanceTimersByTimeAsync(1000);
    }
    watch.end();
    expect(spentAfter).toBe(spentAt);
  });
});

describe("a document's drawing", () => {
  it("past the backstop fails as stopped and ends the document's worker; a page the reader asked for again is not stopped by time", async () => {
    let processorMs = 0;
    setBackstopWatch({ read: async () => ({ processorMs: (processorMs += pageLimits.processorMs), workerProcessorMs: processorMs, residentBytes: 0 }) });
    const load = loadPdf(tinyPdf().buffer as ArrayBuffer);
    const document = await load.promise;
    const [worker] = workers.made.slice(-1);
    vi.useFakeTimers();
    let readerFinished: (value: string) => void = () => {};
    const readersWord = underBackstop(document, () => new Promise<string>((resolve) => (readerFinished = resolve)), { readersWord: true });
    await vi.advanceTimersByTimeAsync(5000);
    readerFinished('drawn');
    await expect(readersWord).resolves.toBe('drawn');
    expect(worker!.destroyed).toBe(false);

    const runaway = underBackstop(document, () => new Promise(() => {}));
    runaway.catch(() => undefined);
    await vi.advanceTimersByTimeAsync(1000);
    await expect(runaway).rejects.toBeInstanceOf(PageStopped);
    expect(worker!.destroyed).toBe(true);
    vi.useRealTimers();
    await load.destroy();
  });

  it('ends with its document: closing it ends its worker and its watch', async () => {
    let reads = 0;
    setBackstopWatch({ read: async () => ((reads += 1), { processorMs: 0, workerProcessorMs: 0, residentBytes: 0 }) });
    const load = loadPdf(tinyPdf().buffer as ArrayBuffer);
    const document = await load.promise;
    const [worker] = workers.made.slice(-1);
    vi.useFakeTimers();
    const drawing = underBackstop(document, () => new Promise(() => {}));
    drawing.catch(() => undefined);
    await vi.advanceTimersByTimeAsync(1000);
    expect(reads).toBe(2);
    vi.useRealTimers();
    await load.destroy();
    expect(worker!.destroyed).toBe(true);
    vi.useFakeTimers();
    await vi.advanceTimersByTimeAsync(5000);
    expect(reads).toBe(2);
  });
});
