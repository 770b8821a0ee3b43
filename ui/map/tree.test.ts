// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { MapNode } from '../store/types';
import { ids, mapNode, sampleMap } from './mapFixtures';
import { canMoveUnder, childrenOf, listMoveTargets, mainRootOf, subtreeIds, treeOrder, visibleNodes } from './tree';

describe('reading the tree', () => {
  it('sorts children by order and keeps list order for equal orders', () => {
    const nodes = [mapNode('p', null), mapNode('x', 'p', 2), mapNode('y', 'p', 1), mapNode('z', 'p', 1)];
    expect(ids(childrenOf(nodes, 'p'))).toEqual(['y', 'z', 'x']);
  });

  it('takes the first non-independent root as the main root', () => {
    const nodes = [mapNode('free', null, 0, { independent: true }), mapNode('one', null), mapNode('two', null)];
    expect(mainRootOf(nodes)?.id).toBe('one');
  });

  it.each([
    ['under itself', 'a', 'a', false],
    ['under its own grandchild', 'root', 'a1', false],
    ['under its current parent', 'a1', 'a', true],
    ['under another branch', 'a', 'b', true],
    ['under an independent root', 'a', 'free', true],
    ['a node that is not in the list', 'gone', 'b', false],
    ['under a target that is not in the list', 'a', 'gone', false],
  ])('canMoveUnder: %s', (_case, id, target, allowed) => {
    expect(canMoveUnder(sampleMap(), id, target)).toBe(allowed);
  });

  it('lists a subtree in pre-order, children in list order', () => {
    expect(subtreeIds(sampleMap(), 'root')).toEqual(['root', 'a', 'a1', 'a2', 'b']);
  });

  it('orders the forest depth first, roots in list order; a node with a missing parent counts as a root', () => {
    const nodes = [...sampleMap(), mapNode('orphan', 'missing', 0)];
    expect(ids(treeOrder(nodes))).toEqual(['root', 'a', 'a1', 'a2', 'b', 'free', 'f1', 'orphan']);
  });

  it.each([
    ['every node without a focus', {}, null, ['root', 'a', 'a1', 'a2', 'b', 'free', 'f1']],
    ['not the children of a collapsed node', { a: { collapsed: true } }, null, ['root', 'a', 'b', 'free', 'f1']],
    ['the focused branch only', {}, 'a', ['a', 'a1', 'a2']],
    ['a focus under a collapsed parent with its children', { root: { collapsed: true } }, 'a', ['a', 'a1', 'a2']],
    ['a collapsed focus node without its children', { a: { collapsed: true } }, 'a', ['a']],
    ['nothing for a focus that is not in the list', {}, 'gone', []],
  ] as const)('visibleNodes shows %s', (_case, changes, focus, expected) => {
    const nodes = sampleMap().map((node) => ({ ...node, ...(changes as Record<string, object>)[node.id] }));
    expect(ids(visibleNodes(nodes, focus))).toEqual(expected);
  });

  it.each([
    ['a child: everything but itself and its descendants, its parent included', 'a', ['root', 'b', 'free', 'f1']],
    ['the main root: only the independent roots and their subtrees', 'root', ['free', 'f1']],
    ['a node that is not in the list', 'gone', []],
  ])('listMoveTargets of %s', (_case, id, expected) => {
    expect(ids(listMoveTargets(sampleMap(), id))).toEqual(expected);
  });
});

describe('a cycle of parent links', () => {
  // Two devices moved x under y and y under x; both moves were synchronised.
  const cyclic = [mapNode('root', null), mapNode('x', 'y', 0), mapNode('y', 'x', 0), mapNode('z', 'y', 1, { collapsed: true })];

  it('still ends every walk', () => {
    expect(ids(treeOrder(cyclic))).toEqual(['root', 'x', 'y', 'z']);
    expect(subtreeIds(cyclic, 'x')).toEqual(['x', 'y', 'z']);
    expect(ids(visibleNodes(cyclic))).toEqual(['root', 'x', 'y', 'z']);
    expect(ids(visibleNodes(cyclic, 'x'))).toEqual(['x', 'y', 'z']);
    expect(canMoveUnder(cyclic, 'root', 'x')).toBe(true);
    expect(canMoveUnder(cyclic, 'x', 'z')).toBe(false);
    expect(ids(listMoveTargets(cyclic, 'root'))).toEqual(['x', 'y', 'z']);
  });
});

describe('visibleNodes on many shapes', () => {
  /** A card is hidden when a walk up its parents meets a collapsed card before it ends or comes round again. */
  function hiddenByWalk(node: MapNode, byIds: Map<string, MapNode>): boolean {
    const seen = new Set([node.id]);
    let parentId = node.parentId;
    while (parentId !== null && !seen.has(parentId)) {
      const parent = byIds.get(parentId);
      if (!parent) return false;
      if (parent.collapsed === true) return true;
      seen.add(parentId);
      parentId = parent.parentId;
    }
    return false;
  }

  it('hides exactly the cards under a collapsed one, on lists with cycles, missing parents and repeated walks', () => {
    let seed = 7;
    const random = (below: number) => {
      seed = (seed * 48_271) % 2_147_483_647;
      return seed % below;
    };
    for (let round = 0; round < 300; round += 1) {
      const count = 1 + random(30);
      const nodes = Array.from({ length: count }, (_, index) => {
        const pick = random(10);
        // Mostly an earlier card, sometimes none, a later one (cycles) or one not in the list.
        const parentId = index === 0 || pick === 0 ? null : pick === 1 ? `n${random(count)}` : pick === 2 ? 'gone' : `n${random(index)}`;
        return mapNode(`n${index}`, parentId, random(3), random(4) === 0 ? { collapsed: true } : {});
      });
      const byIds = new Map(nodes.map((node) => [node.id, node]));
      const expected = treeOrder(nodes.filter((node) => !hiddenByWalk(node, byIds)));
      expect(ids(visibleNodes(nodes)), JSON.stringify(nodes.map((node) => [node.id, node.parentId, node.collapsed]))).toEqual(
        ids(expected),
      );
    }
  });
});
