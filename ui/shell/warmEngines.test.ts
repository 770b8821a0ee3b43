import { afterEach, describe, expect, it, vi } from 'vitest';

describe('engines loaded ahead of the first book', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.resetModules();
  });

  async function fresh() {
    vi.resetModules();
    vi.useFakeTimers();
    const { warmEngines } = await import('./warmEngines');
    const loads = {
      epub: { load: vi.fn(() => Promise.resolve()), offThread: false },
      pdf: { load: vi.fn(() => Promise.resolve()), offThread: true },
    };
    return { warmEngines, loads };
  }

  it('starts an engine of its own thread at once, one of the page thread once settled, each once', async () => {
    const { warmEngines, loads } = await fresh();
    warmEngines(['epub', 'pdf', 'epub'], loads);
    expect(loads.pdf.load).toHaveBeenCalledTimes(1);
    expect(loads.epub.load).not.toHaveBeenCalled();
    await vi.runAllTimersAsync();
    expect(loads.epub.load).toHaveBeenCalledTimes(1);

    // A new render of the library asks again: nothing is loaded twice.
    warmEngines(['epub', 'pdf'], loads);
    await vi.runAllTimersAsync();
    expect(loads.epub.load).toHaveBeenCalledTimes(1);
    expect(loads.pdf.load).toHaveBeenCalledTimes(1);
  });

  it('leaves the page-thread engine alone when a book opens before the page settles', async () => {
    const { warmEngines, loads } = await fresh();
    const cancel = warmEngines(['epub'], loads);
    cancel();
    await vi.runAllTimersAsync();
    expect(loads.epub.load).not.toHaveBeenCalled();
  });

  it('tries an engine whose load failed again the next time', async () => {
    const { warmEngines, loads } = await fresh();
    loads.epub.load.mockImplementationOnce(() => Promise.reject(new Error('offline')));
    warmEngines(['epub'], loads);
    await vi.runAllTimersAsync();
    warmEngines(['epub'], loads);
    await vi.runAllTimersAsync();
    expect(loads.epub.load).toHaveBeenCalledTimes(2);
  });
});
