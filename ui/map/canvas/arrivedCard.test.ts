// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { MapNode } from '../../store/types';
import { arrivedCard } from './arrivedCard';

const node = (id: string, parentId: string | null): MapNode =>
  ({ id, parentId, bookId: 'b', title: id, order: 0, createdAt: 1, updatedAt: 1 });

const map = [node('root', null), node('soil', 'root'), node('seeds', 'root'), node('note', 'seeds')];

describe('arrivedCard', () => {
  it.each([
    ['a new topic', [...map, node('new', 'root')], 'new'],
    ['a card moved under another', [node('root', null), node('soil', 'root'), node('seeds', 'soil'), node('note', 'seeds')], 'seeds'],
    ['a pasted subtree, named by its top', [...map, node('copy', 'soil'), node('copyChild', 'copy')], 'copy'],
    ['a deletion brings nothing', map.slice(0, 3), null],
    ['a retitle brings nothing', map.map((n) => (n.id === 'soil' ? { ...n, title: 'Loam' } : n)), null],
    ['two unrelated arrivals name none', [...map, node('a', 'root'), node('b', 'soil')], null],
  ])('%s', (_case, next, expected) => {
    expect(arrivedCard(map, next)).toBe(expected);
  });

  it('names nothing before the first list or for the same list', () => {
    expect(arrivedCard(null, map)).toBeNull();
    expect(arrivedCard(map, map)).toBeNull();
  });
});
