// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { layoutAllNodes, layoutTree } from './layout';
import { mapNode } from './mapFixtures';
import { treeOrder } from './tree';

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
