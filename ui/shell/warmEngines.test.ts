import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BookFormat } from '../store/types';
import type { LibraryBook, WarmPart } from './warmEngines';

/** A library of books of these formats, newest first. */
const library = (...formats: BookFormat[]): LibraryBook[] => formats.map((format, index) => ({ id: `book-${index}`, format, position: String(index + 1) }));

type Load = ReturnType<typeof vi.fn<(signal: AbortSignal, top: LibraryBook | undefined) => Promise<unknown>>>;

/** Makes `load` run until its signal stops it, then fail, as the real page warm-ups do; gives the signals it ran with. */
function runsUntilStopped(load: Load): AbortSignal[] {
  const signals: AbortSignal[] = [];
  load.mockImplementation(
    (signal) =>
      new Promise((_resolve, reject) => {
        signals.push(signal);
        signal.addEventListener('abort', () => reject(signal.reason));
      }),
  );
  return signals;
}

describe('code loaded ahead of the first book', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.resetModules();
  });

  async function fresh() {
    vi.resetModules();
    vi.useFakeTimers();
    const { warmEngines, warmForOpening } = await import('./warmEngines');
    const parts: WarmPart[] = ['screen', 'epub-reader', 'pdf-reader', 'epub-engine', 'pdf-engine', 'epub-page', 'pdf-page', 'pdf-book', 'map'];
    const loads = Object.fromEntries(
      parts.map((part) => [part, vi.fn((_signal: AbortSignal, _top: LibraryBook | undefined) => Promise.resolve())]),
    ) as Record<WarmPart, Load>;
    const loaded = () => parts.filter((part) => loads[part].mock.calls.length > 0);
    return { warmEngines, warmForOpening, loads, loaded };
  }

  it.each([
    { formats: ['epub', 'epub'] as const, parts: ['screen', 'epub-reader', 'epub-engine', 'epub-page', 'map'] },
    { formats: ['pdf'] as const, parts: ['screen', 'pdf-reader', 'pdf-engine', 'pdf-page', 'pdf-book', 'map'] },
    {
      formats: ['pdf', 'epub'] as const,
      parts: ['screen', 'epub-reader', 'pdf-reader', 'epub-engine', 'pdf-engine', 'epub-page', 'pdf-page', 'pdf-book', 'map'],
    },
    // Only the top book's page is read ahead: a PDF further down is not.
    {
      formats: ['epub', 'pdf'] as const,
      parts: ['screen', 'epub-reader', 'pdf-reader', 'epub-engine', 'pdf-engine', 'epub-page', 'pdf-page', 'map'],
    },
    { formats: [] as const, parts: [] },
  ])('loads for $formats only what opening those books needs, after the first frame', async ({ formats, parts }) => {
    const { warmEngines, loads, loaded } = await fresh();
    warmEngines(library(...formats), loads);
    // Nothing competes with the library's first frame.
    expect(loaded()).toEqual([]);
    await vi.runAllTimersAsync();
    expect(loaded()).toEqual(parts);
  });

  it('loads each part once, however often the library asks', async () => {
    const { warmEngines, loads } = await fresh();
    warmEngines(library('epub'), loads);
    await vi.runAllTimersAsync();
    warmEngines(library('epub', 'pdf'), loads);
    await vi.runAllTimersAsync();
    expect(loads.screen).toHaveBeenCalledTimes(1);
    expect(loads['epub-engine']).toHaveBeenCalledTimes(1);
    expect(loads['pdf-engine']).toHaveBeenCalledTimes(1);
  });

  it('leaves everything alone when a book opens before the first frame', async () => {
    const { warmEngines, loads, loaded } = await fresh();
    const cancel = warmEngines(library('epub', 'pdf'), loads);
    cancel();
    await vi.runAllTimersAsync();
    expect(loaded()).toEqual([]);
  });

  it('tries a part whose load failed again the next time', async () => {
    const { warmEngines, loads } = await fresh();
    loads['epub-engine'].mockImplementationOnce(() => Promise.reject(new Error('offline')));
    warmEngines(library('epub'), loads);
    await vi.runAllTimersAsync();
    warmEngines(library('epub'), loads);
    await vi.runAllTimersAsync();
    expect(loads['epub-engine']).toHaveBeenCalledTimes(2);
    expect(loads.screen).toHaveBeenCalledTimes(1);
  });

  it("loads the code of the newest book's format first, the next only once that has loaded, then the map, then the newest book's page, then their tiny pages one after the other", async () => {
    const { warmEngines, loads } = await fresh();
    const order: string[] = [];
    const held = new Map<WarmPart, () => void>();
    for (const [part, load] of Object.entries(loads) as [WarmPart, (typeof loads)[WarmPart]][]) {
      load.mockImplementation(() => {
        order.push(part);
        return new Promise<void>((resolve) => held.set(part, resolve));
      });
    }
    const release = async (...parts: WarmPart[]) => {
      for (const part of parts) held.get(part)!();
      await vi.runAllTimersAsync();
    };
    warmEngines(library('pdf', 'epub', 'pdf'), loads);
    await vi.runAllTimersAsync();
    expect(order).toEqual(['screen', 'pdf-reader', 'pdf-engine']);
    await release('screen', 'pdf-reader', 'pdf-engine');
    expect(order.slice(3)).toEqual(['epub-reader', 'epub-engine']);
    await release('epub-reader', 'epub-engine');
    expect(order.slice(5)).toEqual(['map']);
    await release('map');
    expect(order.slice(6)).toEqual(['pdf-book']);
    await release('pdf-book');
    expect(order.slice(7)).toEqual(['pdf-page']);
    await release('pdf-page');
    expect(order.slice(8)).toEqual(['epub-page']);
    // The top book alone, never another of the library.
    expect(loads['pdf-book'].mock.calls.map(([, top]) => top?.position)).toEqual(['1']);
  });

  it('leaves the later formats alone when a book opens while the first one loads', async () => {
    const { warmEngines, loads, loaded } = await fresh();
    let epubLoaded!: () => void;
    loads['epub-reader'].mockImplementationOnce(() => new Promise<void>((resolve) => (epubLoaded = resolve)));
    const cancel = warmEngines(library('epub', 'pdf'), loads);
    await vi.runAllTimersAsync();
    cancel();
    epubLoaded();
    await vi.runAllTimersAsync();
    expect(loaded()).toEqual(['screen', 'epub-reader', 'epub-engine']);
  });

  it.each([
    { part: 'pdf-page' as const, opened: 'epub' as const, page: 'is stopped', stopped: true, again: true },
    { part: 'pdf-page' as const, opened: 'pdf' as const, page: 'goes on', stopped: false, again: false },
    { part: 'map' as const, opened: 'pdf' as const, page: 'is stopped', stopped: true, again: true },
    // The top book's document is never open beside the one being opened, whatever its format.
    { part: 'pdf-book' as const, opened: 'epub' as const, page: 'is stopped', stopped: true, again: true },
    // Once a PDF has been opened, its engine and face are warm: the library shown again reads no book ahead.
    { part: 'pdf-book' as const, opened: 'pdf' as const, page: 'is stopped for good', stopped: true, again: false },
  ])(
    "the $part under way $page when a $opened book is opened; drawn again at the next warm-up: $again; no code loads twice",
    async ({ part, opened, stopped, again }) => {
      const { warmEngines, warmForOpening, loads } = await fresh();
      const signals = runsUntilStopped(loads[part]);
      warmEngines(library('pdf'), loads);
      await vi.runAllTimersAsync();
      expect(signals.map((signal) => signal.aborted)).toEqual([false]);
      warmForOpening(opened, loads);
      expect(signals.map((signal) => signal.aborted)).toEqual([stopped]);
      await vi.runAllTimersAsync();
      warmEngines(library('pdf'), loads);
      await vi.runAllTimersAsync();
      expect(signals.map((signal) => signal.aborted)).toEqual([...(stopped ? [true] : [false]), ...(again ? [false] : [])]);
      expect(loads['pdf-engine']).toHaveBeenCalledTimes(1);
      expect(loads['pdf-reader']).toHaveBeenCalledTimes(1);
      expect(loads.screen).toHaveBeenCalledTimes(1);
    },
  );

  it.each(['map', 'pdf-book'] as const)(
    'the %s under way is taken down when the library leaves for a book opened any other way (an import)',
    async (part) => {
      const { warmEngines, loads } = await fresh();
      const signals = runsUntilStopped(loads[part]);
      const cancel = warmEngines(library('pdf'), loads);
      await vi.runAllTimersAsync();
      expect(signals.map((signal) => signal.aborted)).toEqual([false]);
      cancel();
      expect(signals.map((signal) => signal.aborted)).toEqual([true]);
    },
  );

  it.each([
    { opened: 'pdf' as const, parts: ['screen', 'pdf-reader', 'pdf-engine'] },
    { opened: 'epub' as const, parts: ['screen', 'epub-reader', 'epub-engine'] },
  ])('loads at once what a $opened book opened from the library needs, and nothing for the other format', async ({ opened, parts }) => {
    const { warmEngines, warmForOpening, loads, loaded } = await fresh();
    warmEngines(library('epub', 'pdf'), loads);
    // The click comes before the library's first frame was painted.
    warmForOpening(opened, loads);
    expect(loaded()).toEqual(parts);
    await vi.runAllTimersAsync();
    expect(loaded()).toEqual(parts);
  });
});
