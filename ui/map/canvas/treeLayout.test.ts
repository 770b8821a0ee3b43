// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { MapNode } from '../../store/types';
import { layoutTree } from '../layout';
import { mapNode } from '../mapFixtures';
import { byId, subtreeIds } from '../tree';
import type { CardNode } from './cards';
import { parentIndexes } from './edgeLines';
import { nextTreeLayout, type TreeLayout } from './treeLayout';
import { nextVisibleTree, type VisibleTree } from './visibleTree';

const origin = { x: 0, y: 0 };

describe('the canvas layout kept from edit to edit', () => {
  let seed = 7;
  const random = (below: number) => {
    seed = (seed * 48_271) % 2_147_483_647;
    return seed % below;
  };
  const pick = <T,>(list: readonly T[]): T => list[random(list.length)]!;

  /** One edit as the workspace makes them: a card added, a leaf removed, a card moved or reordered, a fold. */
  function edit(nodes: MapNode[], count: number): MapNode[] {
    const kind = random(6);
    const withParent = nodes.filter((node) => node.parentId !== null);
    if (kind === 0 || withParent.length === 0) {
      const parent = pick(nodes);
      return [...nodes, mapNode(`n${count}`, parent.id, random(6))];
    }
    if (kind === 1) {
      const leaves = withParent.filter((node) => !nodes.some((child) => child.parentId === node.id));
      const gone = pick(leaves.length > 0 ? leaves : withParent);
      const removed = new Set(subtreeIds(nodes, gone.id));
      return nodes.filter((node) => !removed.has(node.id));
    }
    if (kind === 2 || kind === 3) {
      const moved = pick(withParent);
      const below = new Set(subtreeIds(nodes, moved.id));
      const target = kind === 2 ? pick(nodes.filter((node) => !below.has(node.id))) : undefined;
      const parentId = target?.id ?? moved.parentId;
      return nodes.map((node) => (node.id === moved.id ? { ...node, parentId, order: random(6) } : node));
    }
    if (kind === 4) {
      const folded = pick(nodes);
      return nodes.map((node) => (node.id === folded.id ? { ...node, collapsed: node.collapsed !== true } : node));
    }
    // Another title: the same shape.
    const renamed = pick(nodes);
    return nodes.map((node) => (node.id === renamed.id ? { ...node, title: `${node.title}!` } : node));
  }

  it('places every card where the layout of the whole map does, edit after edit', () => {
    let kept = 0;
    let folds = 0;
    for (let run = 0; run < 40; run += 1) {
      let nodes: MapNode[] = [mapNode('n0', null), ...(run % 4 === 0 ? [mapNode('free', null, 1)] : [])];
      // The main root's branch in focus: the free root is left out.
      const focusId = run % 3 === 0 ? 'n0' : null;
      let count = 1;
      let tree: VisibleTree | null = null;
      let layout: TreeLayout | null = null;
      const heights = new Map<string, number>();
      const resized = new Set<string>();
      let shown = new Map<string, unknown>();
      for (let step = 0; step < 120; step += 1) {
        nodes = edit(nodes, count);
        count += 1;
        // Mostly with the lookup of the list's ids at hand, as after an edit's stamping: a fold is then a step too.
        if (step % 3 !== 0) byId(nodes);
        tree = nextVisibleTree(tree, nodes, focusId);
        if (tree.step?.kind === 'folded' || tree.step?.kind === 'unfolded') folds += 1;
        // Some cards measured anew, now and then by a fraction of a pixel.
        for (let index = random(3); index > 0; index -= 1) {
          const id = pick(tree.visible).id;
          heights.set(id, 60 + random(120) + (random(40) === 0 ? 0.5 : 0));
          resized.add(id);
        }
        const before: TreeLayout | null = layout;
        const still = resized.size === 0 && before?.shape === tree.shape;
        const next = nextTreeLayout(layout, tree, origin, heights, resized);
        resized.clear();
        if (before !== null && next.layout === before) kept += 1;
        layout = next.layout;
        const full = layoutTree(tree.visible, origin, heights);
        const context = JSON.stringify({ run, step, focusId, nodes: nodes.map((one) => [one.id, one.parentId, one.order, one.collapsed]) });
        // The places in the list's order, asked for before or after the places by card, are the same.
        const visible = tree.visible;
        const inOrder = () => next.places.inOrder?.(visible.length) ?? null;
        const early = step % 2 === 1 ? inOrder() : null;
        for (const node of tree.visible) expect(next.places.get(node.id), context).toEqual(full.get(node.id));
        expect(next.places.get('nowhere')).toBeUndefined();
        const ordered = early ?? inOrder();
        if (next.layout !== null) expect(ordered, context).not.toBeNull();
        if (ordered) expect(ordered.map((place, index) => place === next.places.get(visible[index]!.id)), context).not.toContain(false);
        // The same places as rows of numbers.
        const rows = next.places.coordsInOrder?.(visible.length) ?? null;
        if (next.layout !== null) expect(rows, context).not.toBeNull();
        if (rows) {
          const rowPlaces = visible.map((_, index) => ({ x: rows.xs[index], y: rows.ys[index] }));
          expect(rowPlaces, context).toEqual(visible.map((node) => full.get(node.id)));
        }
        // Each card's parent by its place in the list, as a walk along the list finds it.
        const parents = next.places.parentsInOrder?.(visible.length) ?? null;
        if (next.layout !== null) expect(parents, context).not.toBeNull();
        const asCards = visible.map((item) => ({ id: item.id, data: { item } }) as CardNode);
        if (parents) expect([...parents], context).toEqual([...parentIndexes(asCards)]);
        // Where nothing moved, each place is the one given before: the cards compare them by identity first.
        if (still && next.layout === before) {
          for (const node of tree.visible) expect(next.places.get(node.id), context).toBe(shown.get(node.id));
        }
        shown = new Map(tree.visible.map((node) => [node.id, next.places.get(node.id)]));
      }
    }
    // Most edits but moves and folds in a focus and fractions of a pixel update the layout rather than lay it out anew.
    expect(kept).toBeGreaterThan(40 * 120 * 0.4);
    expect(folds).toBeGreaterThan(100);
  });

  it('lays out anew what it cannot keep', () => {
    const nodes = [mapNode('root', null), mapNode('a', 'root', 0), mapNode('b', 'root', 1)];
    const tree = nextVisibleTree(null, nodes, null);
    const whole = nextTreeLayout(null, tree, origin, null, new Set());
    expect(whole.layout).not.toBeNull();
    // Fractions of a pixel and an anchor between pixels leave the sums to the full layout.
    const fraction = nextTreeLayout(whole.layout, tree, origin, new Map([['a', 100.25]]), new Set(['a']));
    expect(fraction.layout).toBeNull();
    expect(fraction.places.get('a')).toEqual(layoutTree(tree.visible, origin, new Map([['a', 100.25]])).get('a'));
    const between = nextTreeLayout(null, tree, { x: 0.5, y: 0 }, null, new Set());
    expect(between.layout).toBeNull();
    // A tree two steps on starts again.
    const added = nextVisibleTree(tree, [...nodes, mapNode('c', 'root', 2)], null);
    const twice = nextVisibleTree(added, [...nodes, mapNode('c', 'root', 2), mapNode('d', 'a', 0)], null);
    const later = nextTreeLayout(whole.layout, twice, origin, null, new Set());
    expect(later.layout).not.toBe(whole.layout);
    expect(later.places.get('d')).toEqual(layoutTree(twice.visible, origin).get('d'));
  });
});
