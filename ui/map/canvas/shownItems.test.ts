// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { shownFinder } from './shownItems';

const shown = ['a', 'b', 'c', 'd', 'e'].map((id) => ({ id }));

describe('shownFinder', () => {
  it.each([
    { name: 'the same list', next: ['a', 'b', 'c', 'd', 'e'] },
    { name: 'one added in the middle', next: ['a', 'b', 'new', 'c', 'd', 'e'] },
    { name: 'one removed', next: ['a', 'c', 'd', 'e'] },
    { name: 'one moved up', next: ['d', 'a', 'b', 'c', 'e'] },
    { name: 'one moved down, one added at the end', next: ['b', 'c', 'a', 'd', 'e', 'new'] },
    { name: 'reversed', next: ['e', 'd', 'c', 'b', 'a'] },
    { name: 'new ones and shifts past the walks', next: ['x', 'e', 'y', 'a', 'z', 'c', 'w', 'b', 'd'] },
  ])('finds the shown item of each id, and none for a new one: $name', ({ next }) => {
    const find = shownFinder(shown);
    const found = next.map((id, index) => find(id, index));
    expect(found.map((item, index) => item === shown.find((one) => one.id === next[index]))).toEqual(next.map(() => true));
  });
});
