// @vitest-environment node
// Each PDF worker in the host knows the thread it runs on: WebKit names every
// worker's thread alike, so workers are born one at a time and a worker's
// thread is the one that was not there before it. The host's reading and the
// workers are stand-ins: each worker's thread comes when the worker answers.
import { beforeEach, describe, expect, it, vi } from 'vitest';

const host = vi.hoisted(() => ({
  threads: { bytes: 40 } as Record<string, number>,
  born: 0,
  /** Threads that come with the next worker's answer besides its own (another part of the page starting a worker). */
  alsoBorn: [] as string[],
  answers: [] as (() => void)[],
}));

vi.mock('../../host/platform', () => ({ isNativeHost: () => true }));
vi.mock('./engineCost', () => ({
  readEngineCost: async () => ({ processorMs: 0, workerProcessorMs: 0, residentBytes: 0, workerThreads: { ...host.threads } }),
}));
vi.mock('pdfjs-dist', () => ({
  GlobalWorkerOptions: {},
  PDFWorker: class {
    destroyed = false;
    promise: Promise<void>;
    constructor() {
      const thread = `worker-${(host.born += 1)}`;
      this.promise = new Promise<void>((resolve) =>
        host.answers.push(() => {
          host.threads[thread] = 0;
          for (const other of host.alsoBorn.splice(0)) host.threads[other] = 0;
          resolve();
        }),
      );
    }
    destroy() {
      this.destroyed = true;
    }
  },
}));

const { ownPdfWorker, pdfWorkerThreads } = await import('./pdfWorker');

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  vi.stubGlobal('Worker', class {});
});

describe("a PDF worker's thread in the host", () => {
  it('is the one that came with it, for workers asked for together: each is born once the one before has its thread', async () => {
    const [first, second] = [ownPdfWorker()!, ownPdfWorker()!];
    await settle();
    // The second is not started while the first has not answered.
    expect(host.born).toBe(1);
    host.answers.shift()!();
    const one = await first;
    expect(await pdfWorkerThreads(one)).toEqual(['worker-1']);
    await settle();
    expect(host.born).toBe(2);
    host.answers.shift()!();
    expect(await pdfWorkerThreads(await second)).toEqual(['worker-2']);
  });

  it('is unknown when another thread came in the same while: neither is counted as the document\'s', async () => {
    const asked = ownPdfWorker()!;
    await settle();
    host.alsoBorn.push('somebody-else');
    host.answers.shift()!();
    expect(await pdfWorkerThreads(await asked)).toBeNull();
  });
});
