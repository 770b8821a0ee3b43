// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { MapNode } from '../../store/types';
import { cardsOverlap, holdPositions, rememberRebuild, type PlacedCard, type SizedCard } from './holdPositions';
import { recordHeights } from './measuredHeights';

function node(id: string, parentId: string | null, collapsed = false): MapNode {
  return { id, bookId: 'b', parentId, order: 0, title: id, collapsed, createdAt: 0, updatedAt: 0 };
}

/** Cards at layout positions: each id at (layout x, layout y) given by its index. */
function laidOut(ids: string[]): PlacedCard[] {
  return ids.map((id, index) => ({ id, position: { x: index * 325, y: index * 10 } }));
}

/** The cards as the canvas shows them: every one moved away from its layout place. */
function shownAt(ids: string[]): PlacedCard[] {
  return ids.map((id) => ({ id, position: { x: -1, y: -1 } }));
}

interface Case {
  name: string;
  before: { visible: string[]; nodes: MapNode[] } | null;
  nodes: MapNode[];
  visible: string[];
  /** The cards that keep the place they were shown at. */
  held: string[];
}

const root = node('r', null);
const a = node('a', 'r');
const b = node('b', 'r');

describe('holdPositions', () => {
  it.each<Case>([
    {
      name: 'one new visible card: the others stay, the new one takes its layout place',
      before: { visible: ['r', 'a'], nodes: [root, a] },
      nodes: [root, a, b],
      visible: ['r', 'a', 'b'],
      held: ['r', 'a'],
    },
    {
      name: 'the first rebuild lays everything out',
      before: null,
      nodes: [root, a, b],
      visible: ['r', 'a', 'b'],
      held: [],
    },
    {
      name: 'two new cards at once lay everything out',
      before: { visible: ['r'], nodes: [root] },
      nodes: [root, a, b],
      visible: ['r', 'a', 'b'],
      held: [],
    },
    {
      name: 'a new card under a folded node shows nothing new: everything is laid out',
      before: { visible: ['r'], nodes: [node('r', null, true), a] },
      nodes: [node('r', null, true), a, b],
      visible: ['r'],
      held: [],
    },
    {
      name: 'a fold changed beside the new card: everything is laid out',
      before: { visible: ['r', 'a'], nodes: [root, a] },
      nodes: [root, node('a', 'r', true), b],
      visible: ['r', 'a', 'b'],
      held: [],
    },
    {
      name: 'a card shown before has gone: everything is laid out',
      before: { visible: ['r', 'a'], nodes: [root, a, node('c', 'a')] },
      nodes: [root, a, node('c', 'a'), b],
      visible: ['r', 'b', 'c'],
      held: [],
    },
    {
      name: 'a card removed and one added keeps the count: everything is laid out',
      before: { visible: ['r', 'a'], nodes: [root, a] },
      nodes: [root, b],
      visible: ['r', 'b'],
      held: [],
    },
    {
      name: 'nothing new (a selection or a measurement): everything is laid out',
      before: { visible: ['r', 'a', 'b'], nodes: [root, a, b] },
      nodes: [root, a, b],
      visible: ['r', 'a', 'b'],
      held: [],
    },
  ])('$name', ({ before, nodes, visible, held }) => {
    const memory = before ? rememberRebuild(before.visible, before.nodes) : null;
    const shown = before ? shownAt(before.visible) : [];
    const built = laidOut(visible);
    const result = holdPositions(built, shown, nodes, memory);
    expect(result.map((card) => card.id)).toEqual(visible);
    for (const [index, card] of result.entries()) {
      const expected = held.includes(card.id) ? { x: -1, y: -1 } : built[index]!.position;
      expect(card.position, card.id).toEqual(expected);
    }
  });

  it('lays everything out when the canvas had no cards yet', () => {
    const memory = rememberRebuild([], []);
    const built = laidOut(['r']);
    expect(holdPositions(built, [], [root], memory)).toBe(built);
  });
});

describe('measured heights', () => {
  it('counts a change only when a height differs from the one kept, an unmeasured card being 92', () => {
    const heights = new Map<string, number>();
    expect(recordHeights(heights, [{ id: 'a' }, { id: 'b', height: 92 }])).toBe(false);
    expect(recordHeights(heights, [{ id: 'b', height: 131 }, { id: 'a' }])).toBe(true);
    expect([...heights]).toEqual([['b', 131]]);
    // Widths are not reported: the same heights again, in another order, are no change.
    expect(recordHeights(heights, [{ id: 'a', height: 92 }, { id: 'b', height: 131 }])).toBe(false);
    expect(recordHeights(heights, [{ id: 'b' }])).toBe(true);
    expect(heights.get('b')).toBe(92);
  });
});

describe('cards overlap', () => {
  const card = (x: number, y: number, height?: number): SizedCard => ({
    id: `${x}:${y}`,
    position: { x, y },
    ...(height === undefined ? {} : { measured: { height } }),
  });
  it.each<{ name: string; cards: SizedCard[]; overlap: boolean }>([
    { name: 'one below the other, edge to edge', cards: [card(0, 100, 50), card(0, 0, 100)], overlap: false },
    { name: 'a grown card reaching into the next', cards: [card(0, 0, 130), card(0, 120, 92)], overlap: true },
    { name: 'an unmeasured card as high as the least height', cards: [card(0, 0), card(0, 91, 92)], overlap: true },
    { name: 'a small card inside a tall one, above a third', cards: [card(0, 0, 400), card(0, 50, 92), card(0, 300)], overlap: true },
    { name: 'side by side in two columns', cards: [card(0, 0, 200), card(325, 10, 200)], overlap: false },
    { name: 'a grown card listed below the card it reaches', cards: [card(0, 120, 92), card(0, 0, 130)], overlap: true },
    { name: 'columns taking turns, each stacked', cards: [card(0, 0), card(325, 0, 300), card(0, 92), card(325, 300)], overlap: false },
    { name: 'columns taking turns, one overlapping', cards: [card(0, 0), card(325, 0, 300), card(0, 92), card(325, 299)], overlap: true },
  ])('$name: $overlap', ({ cards, overlap }) => {
    expect(cardsOverlap(cards)).toBe(overlap);
  });
});
