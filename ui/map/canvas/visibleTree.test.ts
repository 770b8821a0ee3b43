// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { MapNode } from '../../store/types';
import { visibleNodes } from '../tree';
import { nextVisibleTree } from './visibleTree';

function node(id: string, parentId: string | null, extra: Partial<MapNode> = {}): MapNode {
  return { id, bookId: 'b', parentId, order: 0, title: id, createdAt: 0, updatedAt: 0, ...extra };
}

// main ─┬─ b ── b1        (b before a by order)
//       └─ a (folded) ── a1
const nodes = [
  node('main', null),
  node('a', 'main', { order: 1, collapsed: true }),
  node('a1', 'a'),
  node('b', 'main'),
  node('b1', 'b'),
];
const ids = (list: readonly MapNode[]) => list.map((one) => one.id);

describe('nextVisibleTree', () => {
  it('keeps the shape for a list that only says something else, with the new node objects', () => {
    const first = nextVisibleTree(null, nodes, null);
    expect(ids(first.visible)).toEqual(['main', 'b', 'b1', 'a']);
    const renamed: MapNode[] = nodes.map((one) => ({ ...one, title: `${one.title}!`, color: 'blue', position: { x: 1, y: 1 } }));
    const next = nextVisibleTree(first, renamed, null);
    expect(next.shape).toBe(first.shape);
    expect(next.visible).toEqual(visibleNodes(renamed));
    expect(next.visible.every((one) => renamed.includes(one))).toBe(true);
    expect(nextVisibleTree(next, renamed, null)).toBe(next);
  });

  it.each<{ name: string; change: (list: MapNode[]) => MapNode[]; focusId?: string }>([
    { name: 'a card added', change: (list) => [...list, node('c', 'main', { order: 2 })] },
    { name: 'a card removed', change: (list) => list.filter((one) => one.id !== 'b1') },
    { name: 'a card under another parent', change: (list) => list.map((one) => (one.id === 'b1' ? { ...one, parentId: 'main', order: 5 } : one)) },
    { name: 'siblings reordered', change: (list) => list.map((one) => (one.id === 'a' ? { ...one, order: -1 } : one)) },
    { name: 'a branch unfolded', change: (list) => list.map((one) => (one.id === 'a' ? { ...one, collapsed: false } : one)) },
    { name: 'the list in another order', change: (list) => [...list].reverse() },
    { name: 'a focus', change: (list) => list, focusId: 'b' },
  ])('takes a new shape for $name', ({ change, focusId = null }) => {
    const first = nextVisibleTree(null, nodes, null);
    const changed = change(nodes.map((one) => ({ ...one })));
    const next = nextVisibleTree(first, changed, focusId);
    expect(next.shape).not.toBe(first.shape);
    expect(next.visible).toEqual(visibleNodes(changed, focusId));
    expect(next.indexes.map((index) => changed[index])).toEqual(next.visible);
  });
});
