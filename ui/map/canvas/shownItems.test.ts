// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { placeMemory, shownFinder } from './shownItems';

const shown = ['a', 'b', 'c', 'd', 'e'].map((id) => ({ id }));

describe('shownFinder', () => {
  it.each([
    { name: 'the same list', next: ['a', 'b', 'c', 'd', 'e'] },
    { name: 'one added in the middle', next: ['a', 'b', 'new', 'c', 'd', 'e'] },
    { name: 'one removed', next: ['a', 'c', 'd', 'e'] },
    { name: 'one moved up', next: ['d', 'a', 'b', 'c', 'e'] },
    { name: 'one moved down, one added at the end', next: ['b', 'c', 'a', 'd', 'e', 'new'] },
    { name: 'reversed', next: ['e', 'd', 'c', 'b', 'a'] },
    { name: 'a run of three removed', next: ['a', 'e'] },
    { name: 'a run of three added', next: ['a', 'x', 'y', 'z', 'b', 'c', 'd', 'e'] },
    { name: 'new ones and shifts past the walks', next: ['x', 'e', 'y', 'a', 'z', 'c', 'w', 'b', 'd'] },
  ])('finds the shown item of each id, and none for a new one: $name', ({ next }) => {
    const find = shownFinder(shown);
    const found = next.map((id, index) => find(id, index));
    expect(found.map((item, index) => item === shown.find((one) => one.id === next[index]))).toEqual(next.map(() => true));
  });

  it('finds items moved further than it looks either side, by walks and then by the index', () => {
    const long = Array.from({ length: 40 }, (_, n) => ({ id: `n${n}` }));
    const next = [...long].reverse().map((item) => item.id);
    const find = shownFinder(long);
    expect(next.map((id, index) => find(id, index))).toEqual([...long].reverse());
  });
});

describe('placeMemory', () => {
  const items = (ids: string) => ids.split('').map((id) => ({ id }));
  it.each([
    { name: 'the same list', lists: ['abcde', 'abcde'] },
    { name: 'one added before', lists: ['abcde', 'xabcde', 'yxabcde'] },
    { name: 'one removed before', lists: ['abcde', 'bcde', 'cde'] },
    { name: 'moved far', lists: ['abcde', 'cdeab', 'bacde'] },
    { name: 'gone and back', lists: ['abcde', 'bcde', 'eadcb'] },
    { name: 'a short list', lists: ['abcde', 'a', ''] },
  ])('finds what a walk of the list finds, list after list: $name', ({ lists }) => {
    const find = placeMemory<{ id: string }>();
    for (const ids of lists) {
      const list = items(ids);
      for (const id of 'abcdexy') expect(find(list, id)).toBe(list.find((item) => item.id === id));
    }
  });
});
