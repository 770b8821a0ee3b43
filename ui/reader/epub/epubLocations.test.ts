// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { charactersPerLocation, loadEpubLocations } from './epubLocations';

function instances(generate: () => Promise<unknown> = async () => []) {
  const book = { locations: { generate: vi.fn(), save: vi.fn(), load: vi.fn(), percentageFromCfi: vi.fn() } };
  const second = {
    ready: Promise.resolve(),
    locations: { generate: vi.fn(generate), save: vi.fn(() => '["a","b"]'), load: vi.fn(), percentageFromCfi: vi.fn() },
    destroy: vi.fn(),
  };
  return { book, second };
}

describe('loadEpubLocations', () => {
  it('makes the locations in the second instance and hands them to the shown one', async () => {
    const { book, second } = instances();
    await expect(loadEpubLocations(book, second, () => true)).resolves.toBe(true);
    expect(second.locations.generate).toHaveBeenCalledWith(charactersPerLocation);
    expect(book.locations.load).toHaveBeenCalledWith('["a","b"]');
    expect(second.destroy).toHaveBeenCalledOnce();
  });

  it('stops for a reader that went away, and always destroys the second instance', async () => {
    const gone = instances();
    await expect(loadEpubLocations(gone.book, gone.second, () => false)).resolves.toBe(false);
    expect(gone.second.locations.generate).not.toHaveBeenCalled();
    expect(gone.second.destroy).toHaveBeenCalledOnce();

    const failing = instances(() => Promise.reject(new Error('bad section')));
    await expect(loadEpubLocations(failing.book, failing.second, () => true)).rejects.toThrow('bad section');
    expect(failing.book.locations.load).not.toHaveBeenCalled();
    expect(failing.second.destroy).toHaveBeenCalledOnce();
  });
});
