// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { MapNode } from '../../store/types';
import { countChildren } from './childCounts';
import { nextVisibleTree } from './visibleTree';

function node(id: string, parentId: string | null, extra: Partial<MapNode> = {}): MapNode {
  return { id, bookId: 'b', parentId, order: 0, title: id, createdAt: 0, updatedAt: 0, ...extra };
}

// main ─┬─ a (folded) ── a1
//       └─ b ── b1
const nodes = [node('main', null), node('a', 'main', { collapsed: true }), node('a1', 'a'), node('b', 'main', { order: 1 }), node('b1', 'b')];

describe('the child counts a step of the visible tree carries', () => {
  it.each<{ name: string; change: (list: MapNode[]) => MapNode[]; step: string | null }>([
    { name: 'a card added', change: (list) => [...list, node('c', 'b', { order: 1 })], step: 'added' },
    { name: 'a shown leaf removed', change: (list) => list.filter((one) => one.id !== 'b1'), step: 'removed' },
    { name: 'a folded leaf removed', change: (list) => list.filter((one) => one.id !== 'a1'), step: 'removed' },
    { name: 'the last child moved away', change: (list) => list.map((one) => (one.id === 'b1' ? { ...one, parentId: 'main', order: 2 } : one)), step: 'moved' },
    { name: 'a title', change: (list) => list.map((one) => (one.id === 'b' ? { ...one, title: 'B' } : one)), step: null },
    { name: 'two cards added at once', change: (list) => [...list, node('c', 'b'), node('d', 'c')], step: null },
  ])('counts as a count of the whole list does after $name', ({ change, step }) => {
    const before = nextVisibleTree(null, nodes, null);
    const after = nextVisibleTree(before, change(nodes), null);
    expect(after.step?.kind ?? null).toBe(step);
    expect(new Map([...after.childCounts].sort())).toEqual(new Map([...countChildren(change(nodes))].sort()));
    // The table the step started from stays as it was.
    expect(before.childCounts).toEqual(countChildren(nodes));
  });
});
