// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { MapNode } from '../store/types';
import { layoutAllNodes, layoutByWalk, layoutInTreeOrder, layoutTree } from './layout';
import { mapNode } from './mapFixtures';
import { treeOrder, visibleNodes } from './tree';

const pointsOf = (positions: Map<string, { x: number; y: number }>) => Object.fromEntries(positions);

describe('tree layout', () => {
  const tree = [mapNode('root', null), mapNode('c1', 'root', 0), mapNode('c2', 'root', 1)];

  it.each([
    ['without an anchor', undefined, { root: { x: 48, y: 108 }, c1: { x: 373, y: 48 }, c2: { x: 373, y: 168 } }],
    ['anchored at (0, 0)', { x: 0, y: 0 }, { root: { x: 0, y: 0 }, c1: { x: 325, y: -60 }, c2: { x: 325, y: 60 } }],
  ])('places a root with two leaf children %s', (_case, anchor, expected) => {
    expect(pointsOf(layoutTree(tree, anchor))).toEqual(expected);
  });

  it('stacks root trees with a gap and centres a parent in the span of its children', () => {
    const nodes = [...tree, mapNode('free', null, 1, { independent: true })];
    // The first tree spans 212, so the second root's slot starts at 212 + 28.
    expect(layoutTree(nodes).get('free')).toEqual({ x: 48, y: 48 + 240 });
  });

  it('uses measured heights of at least 92', () => {
    const heights = new Map([
      ['c1', 150],
      ['c2', 40],
    ]);
    // Span of the children: 150 + 28 + 92 = 270; the root is centred in it.
    expect(pointsOf(layoutTree(tree, null, heights))).toEqual({
      root: { x: 48, y: 48 + (270 - 92) / 2 },
      c1: { x: 373, y: 48 },
      c2: { x: 373, y: 48 + 178 },
    });
  });

  it('gives nodes on a cycle of parent links no position and still ends', () => {
    const nodes = [...tree, mapNode('x', 'y'), mapNode('y', 'x')];
    expect([...layoutTree(nodes).keys()].sort()).toEqual(['c1', 'c2', 'root']);
  });

  it('walks a chain far deeper than a stack of calls would hold', () => {
    const chain = Array.from({ length: 50_000 }, (_, n) => mapNode(`n${n}`, n === 0 ? null : `n${n - 1}`));
    const positions = layoutTree(chain);
    expect(positions.get('n49999')).toEqual({ x: 48 + 325 * 49_999, y: 48 });
    expect(treeOrder(chain).at(-1)!.id).toBe('n49999');
  });

  it('positions the visible nodes and leaves hidden ones as they were', () => {
    const hidden = { x: 7, y: 7 };
    const nodes = [mapNode('root', null, 0, { collapsed: true }), mapNode('c1', 'root', 0, { position: hidden })];
    const [root, child] = layoutAllNodes(nodes);
    expect(root!.position).toEqual({ x: 0, y: 0 });
    expect(child!.position).toBe(hidden);
  });
});

describe('the layout of a list in tree order', () => {
  let seed = 29;
  const random = (below: number) => {
    seed = (seed * 48_271) % 2_147_483_647;
    return seed % below;
  };
  /** Mostly a tree, sometimes with cycles of parent links, missing parents, repeated ids, ties of order and folds. */
  const randomList = (count: number, clean: boolean): MapNode[] =>
    Array.from({ length: count }, (_, index) => {
      const pick = clean ? 4 + random(8) : random(12);
      const parentId =
        index === 0 || pick === 0 ? null : pick === 1 ? `n${random(count)}` : pick === 2 ? 'gone' : `n${random(index)}`;
      const id = pick === 3 && index > 0 ? `n${random(index)}` : `n${index}`;
      return mapNode(id, parentId, random(3), random(4) === 0 ? { collapsed: true } : {});
    });
  const randomHeights = (list: readonly MapNode[]) =>
    new Map(list.filter(() => random(3) === 0).map((one) => [one.id, 40 + random(200) + random(4) / 3]));

  it('places every card exactly where the walk of the whole forest does', () => {
    for (let round = 0; round < 400; round += 1) {
      const clean = round % 2 === 0;
      const list = randomList(1 + random(40), clean);
      const focusId = random(4) === 0 ? `n${random(list.length)}` : null;
      const heights = random(2) === 0 ? randomHeights(list) : null;
      const anchor = random(2) === 0 ? { x: random(50) - 25, y: random(50) / 7 } : undefined;
      const visible = visibleNodes(list, focusId);
      const context = JSON.stringify({ list: list.map((one) => [one.id, one.parentId, one.order]), focusId });
      const fast = layoutInTreeOrder(visible, anchor, heights);
      // The lists the canvas lays out take the quick pass whenever they form a forest.
      if (clean) expect(fast, context).not.toBeNull();
      if (fast) expect(pointsOf(fast), context).toEqual(pointsOf(layoutByWalk(visible, anchor, heights)));
      expect(pointsOf(layoutTree(visible, anchor, heights)), context).toEqual(pointsOf(layoutByWalk(visible, anchor, heights)));
    }
  });

  it.each([
    ['a child before its parent', [mapNode('c', 'p'), mapNode('p', null)]],
    ['siblings out of order', [mapNode('p', null), mapNode('b', 'p', 1), mapNode('a', 'p', 0)]],
    ['a branch split in two', [mapNode('p', null), mapNode('a', 'p', 0), mapNode('b', 'p', 1), mapNode('a1', 'a', 0)]],
    ['an id twice', [mapNode('p', null), mapNode('p', null)]],
    ['a card its own parent', [mapNode('p', 'p')]],
  ])('leaves %s to the walk', (_case, list) => {
    expect(layoutInTreeOrder(list, null, null)).toBeNull();
    expect(layoutTree(list)).toEqual(layoutByWalk(list));
  });
});
