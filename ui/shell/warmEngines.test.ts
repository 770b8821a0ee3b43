import { afterEach, describe, expect, it, vi } from 'vitest';

describe('engines loaded ahead while the page is idle', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.resetModules();
  });

  async function fresh() {
    vi.resetModules();
    vi.useFakeTimers();
    const { warmEngines } = await import('./warmEngines');
    const loads = { epub: vi.fn(() => Promise.resolve()), pdf: vi.fn(() => Promise.resolve()) };
    return { warmEngines, loads };
  }

  it('loads each format the library holds once, only when idle, and not after a cancel', async () => {
    const { warmEngines, loads } = await fresh();
    warmEngines(['epub', 'epub'], loads);
    expect(loads.epub).not.toHaveBeenCalled();
    await vi.runAllTimersAsync();
    expect(loads.epub).toHaveBeenCalledTimes(1);
    expect(loads.pdf).not.toHaveBeenCalled();

    // A new render of the library asks again: nothing is loaded twice.
    warmEngines(['epub'], loads);
    const cancel = warmEngines(['pdf', 'epub'], loads);
    cancel();
    await vi.runAllTimersAsync();
    expect(loads.epub).toHaveBeenCalledTimes(1);
    expect(loads.pdf).not.toHaveBeenCalled();
  });

  it('tries an engine whose load failed again at the next idle time', async () => {
    const { warmEngines, loads } = await fresh();
    loads.epub.mockImplementationOnce(() => Promise.reject(new Error('offline')));
    warmEngines(['epub'], loads);
    await vi.runAllTimersAsync();
    warmEngines(['epub'], loads);
    await vi.runAllTimersAsync();
    expect(loads.epub).toHaveBeenCalledTimes(2);
  });
});
