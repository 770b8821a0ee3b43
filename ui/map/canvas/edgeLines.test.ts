// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { MapNode } from '../../store/types';
import { layoutTree } from '../layout';
import { visibleNodes } from '../tree';
import { buildCards, countChildren, type CardHandlers, type CardNode } from './cards';
import { buildEdgeLines, linesInView, type EdgeLine } from './edgeLines';

function node(id: string, parentId: string | null, extra: Partial<MapNode> = {}): MapNode {
  return { id, bookId: 'b', parentId, order: 0, title: id, createdAt: 0, updatedAt: 0, ...extra };
}

const handlers: CardHandlers = { select() {}, menu() {}, action() {}, toggle() {} };

// main ─┬─ a (folded) ── a1
//       └─ b
// free (independent) ── f1
const nodes = [
  node('main', null),
  node('a', 'main', { collapsed: true }),
  node('a1', 'a'),
  node('b', 'main', { order: 1 }),
  node('free', null, { independent: true }),
  node('f1', 'free'),
];

/** The cards of the visible nodes, each measured 220 × 100 unless told otherwise. */
function cardsOf(list: readonly MapNode[], focusId: string | null = null, heights: Record<string, number | undefined> = {}): CardNode[] {
  const visible = visibleNodes(list, focusId);
  return buildCards(
    {
      visible,
      childCounts: countChildren(list),
      layout: layoutTree(visible, { x: 0, y: 0 }),
      mainRootId: 'main',
      selectedId: null,
      focusId,
      toolbarId: null,
      handlers,
    },
    [],
  ).map((card) => {
    const height = card.id in heights ? heights[card.id] : 100;
    return height === undefined ? card : { ...card, measured: { width: 220, height } };
  });
}

const moved = (cards: CardNode[], id: string, dy: number) =>
  cards.map((card) => (card.id === id ? { ...card, position: { x: card.position.x, y: card.position.y + dy } } : card));

describe('buildEdgeLines', () => {
  it('joins each shown card to its shown parent, from the right middle of the parent to the left middle of the child', () => {
    const cards = cardsOf(nodes, null, { b: 60 });
    const lines = buildEdgeLines(cards, []);
    expect(lines.map((line) => [line.id, line.source, line.target])).toEqual([
      ['main-a', 'main', 'a'],
      ['main-b', 'main', 'b'],
      ['free-f1', 'free', 'f1'],
    ]);
    const at = (id: string) => cards.find((card) => card.id === id)!.position;
    expect(lines[1]!.from).toEqual({ x: at('main').x + 223, y: at('main').y + 50 });
    expect(lines[1]!.to).toEqual({ x: at('b').x - 3, y: at('b').y + 30 });
    expect(lines[1]!.path).toMatch(new RegExp(`^M${at('main').x + 223} ${at('main').y + 50}.*L${at('b').x - 3} ${at('b').y + 30}$`));
  });

  it.each([
    { name: 'a focused branch: nothing above the focused card', list: nodes, focusId: 'a', ids: [] },
    { name: 'a card not measured yet', list: nodes, focusId: null, heights: { b: undefined }, ids: ['main-a', 'free-f1'] },
    { name: 'a parent not measured yet', list: nodes, focusId: null, heights: { free: undefined }, ids: ['main-a', 'main-b'] },
    {
      name: 'a card whose parent is missing: a root of its own',
      list: [...nodes, node('lost', 'gone')],
      focusId: null,
      ids: ['main-a', 'main-b', 'free-f1'],
    },
  ])('$name', ({ list, focusId, heights, ids }) => {
    expect(buildEdgeLines(cardsOf(list, focusId, heights), []).map((line) => line.id)).toEqual(ids);
  });

  it('gives back the very list while no card moved, even for new card objects', () => {
    const cards = cardsOf(nodes);
    const shown = buildEdgeLines(cards, []);
    expect(buildEdgeLines(cards.map((card) => ({ ...card })), shown)).toBe(shown);
  });

  it('redraws only the links of a card that moved, and keeps each other link as the same object wherever it now stands', () => {
    const cards = cardsOf(nodes);
    const shown = buildEdgeLines(cards, []);
    const next = buildEdgeLines(moved(cards, 'b', 40), shown);
    expect(next.map((line, index) => line === shown[index])).toEqual([true, false, true]);
    expect(next[1]!.to.y).toBe(shown[1]!.to.y + 40);

    // A card added while the others hold their places (the canvas's way with one new card).
    const added = cardsOf([...nodes, node('c', 'main', { order: -1 })]).find((card) => card.id === 'c')!;
    const withNew = buildEdgeLines([cards[0]!, added, ...cards.slice(1)], shown);
    expect(withNew.map((line) => line.id)).toEqual(['main-c', 'main-a', 'main-b', 'free-f1']);
    expect(withNew.slice(1).every((line, index) => line === shown[index])).toBe(true);
  });
});

describe('linesInView', () => {
  const line = (id: string, from: [number, number], to: [number, number]): EdgeLine => ({
    id,
    source: 's',
    target: id,
    from: { x: from[0], y: from[1] },
    to: { x: to[0], y: to[1] },
    path: '',
  });
  const lines = [line('above', [0, -200], [100, -150]), line('across', [-50, 50], [500, 60]), line('through', [10, -100], [20, 900])];

  it('keeps the links that cross the view, and the very list when all do', () => {
    expect(linesInView(lines, { left: 0, top: 0, right: 400, bottom: 300 }).map((one) => one.id)).toEqual(['across', 'through']);
    expect(linesInView(lines, { left: -100, top: -300, right: 600, bottom: 1000 })).toBe(lines);
    expect(linesInView(lines, { left: 600, top: 0, right: 900, bottom: 300 })).toEqual([]);
  });
});
