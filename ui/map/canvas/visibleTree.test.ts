// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { MapNode } from '../../store/types';
import { byId, visibleNodes } from '../tree';
import { countChildren } from './childCounts';
import { arrivedCard } from './arrivedCard';
import { isFold, nextVisibleTree, sameShape } from './visibleTree';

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

describe('nextVisibleTree after one card added, one leaf removed or one card moved', () => {
  it.each([
    { name: 'a card under a shown card', parentId: 'main', added: 'c' },
    { name: 'a card under a folded card', parentId: 'a', added: null },
    { name: 'a card under a hidden card', parentId: 'a1', added: null },
    { name: 'a root', parentId: null, added: null },
  ])('names the card added when it shows: $name', ({ parentId, added }) => {
    const first = nextVisibleTree(null, nodes, null);
    expect(nextVisibleTree(first, [...nodes, node('c', parentId)], null).added).toBe(added);
  });

  let seed = 11;
  const random = (below: number) => {
    seed = (seed * 48_271) % 2_147_483_647;
    return seed % below;
  };
  /** Mostly a tree, sometimes with cycles of parent links, missing parents, repeated ids (unless `distinct`), ties of order and folds. */
  const randomList = (count: number, distinct: boolean): MapNode[] =>
    Array.from({ length: count }, (_, index) => {
      const pick = random(12);
      const parentId =
        index === 0 || pick === 0 ? null : pick === 1 ? `n${random(count)}` : pick === 2 ? 'gone' : `n${random(index)}`;
      const id = pick === 3 && index > 0 && !distinct ? `n${random(index)}` : `n${index}`;
      return node(id, parentId, { order: random(3), ...(random(4) === 0 ? { collapsed: true } : {}) });
    });

  it('gives the visible list of a walk of the whole tree, in and out of a focus', () => {
    let folds = 0;
    // Half the lists without repeated ids, which a move takes alone.
    for (let round = 0; round < 800; round += 1) {
      const list = randomList(1 + random(25), round % 2 === 0);
      const focusId = random(3) === 0 ? `n${random(list.length)}` : null;
      const first = nextVisibleTree(null, list, focusId);
      const added = node(random(8) === 0 ? 'gone' : `new${round}`, random(6) === 0 ? null : `n${random(list.length + 2)}`, {
        order: random(4),
      });
      const removedAt = random(list.length);
      const movedAt = random(list.length);
      const movedTo = { parentId: random(8) === 0 ? null : `n${random(list.length + 1)}`, order: random(4) };
      const foldedAt = random(list.length);
      for (const [name, changed] of [
        ['added', [...list, added]],
        ['removed', list.filter((_, index) => index !== removedAt)],
        ['moved', list.map((one, index) => (index === movedAt ? { ...one, ...movedTo } : one))],
        ['folded', list.map((one, index) => (index === foldedAt ? { ...one, collapsed: one.collapsed !== true } : one))],
      ] as const) {
        const shapes = list.map((one) => [one.id, one.parentId, one.order, one.collapsed]);
        const context = JSON.stringify({ name, focusId, list: shapes, added, movedAt, movedTo, foldedAt });
        const next = nextVisibleTree(first, changed, focusId);
        // With the lookup of the list's ids at hand, as after an edit, a step finds its cards by it, to the same
        // outcome; a fold is then a step of its own.
        const copy = [...changed];
        byId(copy);
        const looked = nextVisibleTree(first, copy, focusId);
        const { nodes: _nodes, visible: _visible, step: foundStep, distinctIds: _ids, ...found } = looked;
        const { nodes: _was, visible: _shown, step: expectedStep, distinctIds: _wasIds, ...expected } = next;
        expect({ ...found, childCounts: [...found.childCounts].sort() }, context).toEqual({
          ...expected,
          childCounts: [...countChildren(changed)].sort(),
        });
        if (foundStep !== null && isFold(foundStep)) {
          folds += 1;
          const [before, after] = [ids(first.visible), ids(looked.visible)];
          const [longer, shorter] = foundStep.kind === 'folded' ? [before, after] : [after, before];
          const at = longer.indexOf(foundStep.node.id) + 1;
          expect(ids(foundStep.branch), context).toEqual(longer.slice(at, at + longer.length - shorter.length));
        } else expect(foundStep, context).toEqual(expectedStep);
        expect(ids(next.visible), context).toEqual(ids(visibleNodes(changed, focusId)));
        expect(next.indexes.map((index) => changed[index]), context).toEqual(next.visible);
        if (sameShape(list, changed)) continue;
        expect(next.shape, context).not.toBe(first.shape);
        // Named only for one card added to the list and shown, with every card shown before.
        if (next.added !== null) {
          expect([name, next.added], context).toEqual(['added', added.id]);
          expect(ids(next.visible).filter((id) => id !== added.id), context).toEqual(ids(first.visible));
        }
        // The canvas takes these for the card that arrived, in place of comparing the lists
        // (which, keyed by id, also names cards whose id is repeated).
        const repeated = new Set(ids(list)).size !== list.length;
        if ((next.added !== null || next.leafRemoved || next.moved !== null) && !repeated) {
          expect(next.added ?? next.moved, context).toBe(arrivedCard(list, changed));
        }
        if (next.leafRemoved) expect(name, context).toBe('removed');
        if (next.moved !== null) {
          expect(name, context).toBe('moved');
          expect(ids(next.visible).toSorted(), context).toEqual(ids(first.visible).toSorted());
        }
      }
    }
    // Folds of shown cards outside a focus are steps often enough to be tried here.
    expect(folds).toBeGreaterThan(100);
  });

  it.each([
    { name: 'at once', between: (list: MapNode[]) => list },
    { name: 'after a retitle', between: (list: MapNode[]) => list.map((one) => ({ ...one, title: `${one.title}!` })) },
  ])('unfolds a card folded just before into the walk of the whole tree: $name', ({ between }) => {
    let unfolds = 0;
    for (let round = 0; round < 300; round += 1) {
      const list = randomList(2 + random(25), true);
      byId(list);
      const first = nextVisibleTree(null, list, null);
      const card = first.visible.find((one) => one.collapsed !== true && (first.childCounts.get(one.id) ?? 0) > 0);
      if (!card) continue;
      const setFold = (from: MapNode[], collapsed: boolean) => {
        const next = from.map((one) => (one.id === card.id ? { ...one, collapsed } : one));
        byId(next);
        return next;
      };
      const folded = setFold(list, true);
      const afterFold = nextVisibleTree(nextVisibleTree(first, folded, null), between(folded), null);
      const unfolded = setFold(between(folded), false);
      const next = nextVisibleTree(afterFold, unfolded, null);
      const context = JSON.stringify(list.map((one) => [one.id, one.parentId, one.order, one.collapsed]));
      if (next.step?.kind === 'unfolded') unfolds += 1;
      expect(ids(next.visible), context).toEqual(ids(visibleNodes(unfolded)));
      expect(next.indexes.map((index) => unfolded[index]), context).toEqual(next.visible);
    }
    expect(unfolds).toBeGreaterThan(50);
  });
});
