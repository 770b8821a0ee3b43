// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { charactersPerLocation, forgetEpubLocations, loadEpubLocations, locateEpubBook } from './epubLocations';

function instances(generate: () => Promise<unknown> = async () => []) {
  let loaded: string | undefined;
  const book = {
    locations: {
      generate: vi.fn(),
      save: vi.fn(() => loaded ?? '[]'),
      load: vi.fn((locations: string) => {
        loaded = locations;
      }),
      percentageFromCfi: vi.fn(),
    },
  };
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

describe('locateEpubBook', () => {
  beforeEach(forgetEpubLocations);

  // One book's openings in turn: its hash, and whether each made the locations in a second instance.
  it.each([
    { name: 'the same book again', keys: ['aa', 'aa', 'aa'], made: [true, false, false] },
    { name: 'another book', keys: ['aa', 'bb', 'aa'], made: [true, true, false] },
    { name: 'a book without a hash', keys: ['', ''], made: [true, true] },
  ])('makes the locations once per book: $name', async ({ keys, made }) => {
    for (const [index, key] of keys.entries()) {
      const { book, second } = instances();
      const openSecond = vi.fn(async () => second);
      await expect(locateEpubBook(book, key, openSecond, () => true)).resolves.toBe(true);
      expect(openSecond).toHaveBeenCalledTimes(made[index] ? 1 : 0);
      expect(book.locations.load).toHaveBeenCalledWith('["a","b"]');
    }
  });

  it('remembers nothing of a failed or abandoned making, and gives a gone reader nothing', async () => {
    const failing = instances(() => Promise.reject(new Error('bad section')));
    await expect(locateEpubBook(failing.book, 'aa', async () => failing.second, () => true)).rejects.toThrow('bad section');
    const gone = instances();
    await expect(locateEpubBook(gone.book, 'aa', async () => gone.second, () => false)).resolves.toBe(false);

    const { book, second } = instances();
    const openSecond = vi.fn(async () => second);
    await expect(locateEpubBook(book, 'aa', openSecond, () => true)).resolves.toBe(true);
    expect(openSecond).toHaveBeenCalledOnce();

    const late = instances();
    await expect(locateEpubBook(late.book, 'aa', async () => late.second, () => false)).resolves.toBe(false);
    expect(late.book.locations.load).not.toHaveBeenCalled();
  });
});
