// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { MapNode } from '../../store/types';
import { layoutTree } from '../layout';
import { visibleNodes } from '../tree';
import { buildCards, cardRect, handedToFlow, hasSize, isMeasured, type BuiltCards, type CardHandlers, type CardInputs, type CardNode } from './cards';
import { countChildren } from './childCounts';
import { buildEdgeLines, linePath, linesNearView, parentIndexes, type EdgeLine, type ViewRect } from './edgeLines';
import { cardsOverlap } from './holdPositions';
import { nextTreeLayout } from './treeLayout';
import { nextVisibleTree } from './visibleTree';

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

function inputs(change: Partial<CardInputs> = {}): CardInputs {
  const focusId = change.focusId ?? null;
  const visible = visibleNodes(nodes, focusId);
  return {
    visible,
    childCounts: countChildren(nodes),
    layout: layoutTree(visible, { x: 0, y: 0 }),
    mainRootId: 'main',
    selectedId: null,
    focusId,
    toolbarId: null,
    handlers,
    ...change,
  };
}

describe('cards not measured yet', () => {
  const heights = new Map([['main', 131], ['a', 92]]);
  const built = buildCards(inputs({ heightOf: (id) => heights.get(id) }), []);
  const main = built[0]!;

  it('take the height the layout gives them until React Flow measures them', () => {
    expect(hasSize(main) && !isMeasured(main)).toBe(true);
    expect(cardRect(main).height).toBe(131);
    // A card with no height known has no size at all.
    expect(hasSize(built.find((card) => card.id === 'b')!)).toBe(false);
    const measured = { ...main, measured: { width: 220, height: 140 } };
    expect(isMeasured(measured)).toBe(true);
    // Its size stays with it through a rebuild that changes its face, and goes when its node changes.
    const again = buildCards(inputs({ heightOf: () => 500, selectedId: 'main' }), built);
    expect(again[0]!.measured).toBe(main.measured);
    const retitled = inputs({ heightOf: () => 500 });
    retitled.visible = retitled.visible.map((item) => (item.id === 'main' ? { ...item, title: 'Longer' } : item));
    expect(buildCards(retitled, built)[0]!.measured?.height).toBe(500);
  });

  it('are handed to React Flow without that size, hidden or at once, and never as measured', () => {
    const bare = handedToFlow(main);
    expect(bare.measured).toBeUndefined();
    expect(handedToFlow(main)).toBe(bare);
    const atOnce = handedToFlow(main, true);
    // A width no card has: React Flow reports its measuring even when the height was right.
    expect(atOnce.measured).toEqual({ width: 0, height: 131 });
    expect(isMeasured(atOnce)).toBe(false);
    expect(handedToFlow(main, true)).toBe(atOnce);
    const measured = { ...main, measured: { width: 220, height: 140 } };
    expect(handedToFlow(measured, true)).toBe(measured);
  });
});

describe('buildCards', () => {
  it('draws one card per visible node, and drags only cards that may move', () => {
    const cards = buildCards(inputs(), []);
    expect(cards.map((card) => [card.id, card.draggable])).toEqual([
      ['main', false],
      ['a', true],
      ['b', true],
      ['free', true],
      ['f1', true],
    ]);
    expect(cards.find((card) => card.id === 'a')!.data.childCount).toBe(1);
    expect(cards.every((card) => card.width === 220 && card.type === 'card')).toBe(true);
  });

  it('does not drag the focused card, and marks it as the root of the view', () => {
    const cards = buildCards(inputs({ focusId: 'b' }), []);
    expect(cards.map((card) => [card.id, card.draggable, card.data.focusedRoot])).toEqual([['b', false, true]]);
  });

  it.each([
    { selectedId: 'b', toolbarId: 'b', toolbar: true },
    { selectedId: 'b', toolbarId: null, toolbar: false },
    { selectedId: 'a', toolbarId: 'b', toolbar: false },
  ])('shows the toolbar only over the selected toolbar card: $selectedId / $toolbarId', (change) => {
    const card = buildCards(inputs(change), []).find((one) => one.id === 'b')!;
    expect(card.data.toolbar).toBe(change.toolbar);
    expect(card.data.selected).toBe(change.selectedId === 'b');
  });

  it('keeps the size React Flow measured, and puts a card without a layout place at (0, 0)', () => {
    const first = buildCards(inputs(), []);
    first[2]!.measured = { width: 220, height: 131 };
    const again = buildCards(inputs({ layout: new Map() }), first);
    expect(again[2]!.measured).toEqual({ width: 220, height: 131 });
    expect(again[2]!.position).toEqual({ x: 0, y: 0 });
    expect(again[1]!.measured).toBeUndefined();
  });
});

/** The cards of the visible nodes, each measured 220 × 100 unless told otherwise. */
function cardsOf(
  list: readonly MapNode[],
  focusId: string | null = null,
  heights: Record<string, number | undefined> = {},
): CardNode[] {
  const visible = visibleNodes(list, focusId);
  const layout = layoutTree(visible, { x: 0, y: 0 });
  const cards = buildCards({ ...inputs({ focusId }), visible, childCounts: countChildren(list), layout }, []);
  return cards.map((card) => {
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
    const { fromX, fromY, toX, toY } = lines[1]!;
    expect([fromX, fromY]).toEqual([at('main').x + 223, at('main').y + 50]);
    expect([toX, toY]).toEqual([at('b').x - 3, at('b').y + 30]);
    expect(linePath(fromX, fromY, toX, toY)).toMatch(new RegExp(`^M${fromX} ${fromY}.*L${toX} ${toY}$`));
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

  it.each([
    { name: 'a retitled card (a new object) keeps every link', change: (card: CardNode) => ({ ...card, data: { ...card.data, selected: true } }), same: true },
    { name: 'a card that moved redraws its link', change: (card: CardNode) => ({ ...card, position: { ...card.position, y: card.position.y + 1 } }), same: false },
    { name: 'a card measured taller redraws its link', change: (card: CardNode) => ({ ...card, measured: { width: 220, height: 140 } }), same: false },
    {
      name: 'a card under another parent at the same place redraws its link',
      change: (card: CardNode) => ({ ...card, data: { ...card.data, item: { ...card.data.item, parentId: 'free' } } }),
      same: false,
    },
  ])('given the cards its links were built from: $name', ({ change, same }) => {
    const cards = cardsOf(nodes);
    const shown = buildEdgeLines(cards, []);
    const next = cards.map((card) => (card.id === 'b' ? change(card) : card));
    const lines = buildEdgeLines(next, shown, cards);
    expect(lines === shown).toBe(same);
    expect(lines).toEqual(buildEdgeLines(next, []));
  });

  // What the canvas hands over after one edit: the cards before, the cards now.
  const grown = cardsOf([...nodes, node('c', 'b')]);
  const newLeaf = grown.find((card) => card.id === 'c')!;
  const unmeasured = { ...newLeaf, measured: undefined };
  const withLeaf = (cards: CardNode[], leaf: CardNode) => [...cards.slice(0, 4), leaf, ...cards.slice(4)];
  it.each([
    { name: 'a new leaf not measured yet', before: () => cardsOf(nodes), after: (cards: CardNode[]) => withLeaf(cards, unmeasured) },
    { name: 'a new leaf measured', before: () => withLeaf(cardsOf(nodes), unmeasured), after: (cards: CardNode[]) => cards.map((card) => (card.id === 'c' ? newLeaf : card)) },
    { name: 'a leaf removed', before: () => withLeaf(cardsOf(nodes), newLeaf), after: (cards: CardNode[]) => cards.filter((card) => card.id !== 'c') },
    { name: 'two leaves moved', before: () => cardsOf(nodes), after: (cards: CardNode[]) => moved(moved(cards, 'b', 30), 'f1', -30) },
    { name: 'a card with children moved, and with it their links', before: () => cardsOf(nodes), after: (cards: CardNode[]) => moved(cards, 'free', 30) },
    {
      name: 'a card with children measured taller where it stands',
      before: () => cardsOf(nodes),
      after: (cards: CardNode[]) => cards.map((card) => (card.id === 'main' ? { ...card, measured: { width: 220, height: 160 } } : card)),
    },
    { name: 'a card swapped with its neighbour', before: () => cardsOf(nodes), after: (cards: CardNode[]) => [cards[0]!, cards[2]!, cards[1]!, ...cards.slice(3)] },
  ])('given the cards its links were built from, $name: the links a full build gives, each one that stayed the same object', ({ before, after }) => {
    const cards = before();
    const shown = buildEdgeLines(cards, []);
    const next = after(cards);
    const lines = buildEdgeLines(next, shown, cards);
    expect(lines).toEqual(buildEdgeLines(next, []));
    const stayed = new Set(next.filter((card) => cards.includes(card)).map((card) => card.id));
    for (const line of lines) {
      if (stayed.has(line.source) && stayed.has(line.target)) expect(line).toBe(shown.find((one) => one.target === line.target));
    }
  });

  it('redraws only the links of a card that moved, and keeps each other link as the same object wherever it now stands', () => {
    const cards = cardsOf(nodes);
    const shown = buildEdgeLines(cards, []);
    const next = buildEdgeLines(moved(cards, 'b', 40), shown);
    expect(next.map((line, index) => line === shown[index])).toEqual([true, false, true]);
    expect(next[1]!.toY).toBe(shown[1]!.toY + 40);

    // A card added while the others hold their places (the canvas's way with one new card).
    const added = cardsOf([...nodes, node('c', 'main', { order: -1 })]).find((card) => card.id === 'c')!;
    const withNew = buildEdgeLines([cards[0]!, added, ...cards.slice(1)], shown);
    expect(withNew.map((line) => line.id)).toEqual(['main-c', 'main-a', 'main-b', 'free-f1']);
    expect(withNew.slice(1).every((line, index) => line === shown[index])).toBe(true);
  });
});

describe('linesNearView', () => {
  // main ─┬─ a ─── a1        free ── f1, and a card whose parent is missing
  //       ├─ b
  //       └─ c (far below: its link runs down past the cards between)
  const list = [
    node('main', null),
    node('a', 'main'),
    node('a1', 'a'),
    node('b', 'main', { order: 1 }),
    node('c', 'main', { order: 2 }),
    node('free', null, { independent: true }),
    node('f1', 'free'),
    node('lost', 'gone'),
  ];
  const cards = moved(cardsOf(list, null, { f1: undefined }), 'c', 2000);
  const crossing = (line: EdgeLine, view: ViewRect) =>
    Math.max(line.fromX, line.toX) >= view.left &&
    Math.min(line.fromX, line.toX) <= view.right &&
    Math.max(line.fromY, line.toY) >= view.top &&
    Math.min(line.fromY, line.toY) <= view.bottom;
  const main = cards[0]!.position;
  const c = cards.find((card) => card.id === 'c')!.position;

  it.each([
    { name: 'the whole map', view: { left: -1e6, top: -1e6, right: 1e6, bottom: 1e6 }, some: true },
    { name: 'around the main root', view: { left: main.x - 10, top: main.y - 10, right: main.x + 300, bottom: main.y + 60 }, some: true },
    { name: 'a band between the main root and its far child, neither in it', view: { left: -1e6, top: c.y - 500, right: 1e6, bottom: c.y - 400 }, some: true },
    { name: 'left of every card', view: { left: -5000, top: -1e6, right: main.x - 500, bottom: 1e6 }, some: false },
  ])('makes the links of the whole list that cross $name', ({ view, some }) => {
    const all = buildEdgeLines(cards, []);
    const near = linesNearView(cards, parentIndexes(cards), view, []);
    expect(near).toEqual(all.filter((line) => crossing(line, view)));
    expect(near.length > 0).toBe(some);
  });

  it('keeps each link that stands as it did, and the very list when none changed', () => {
    const view = { left: -1e6, top: -1e6, right: 1e6, bottom: 1e6 };
    const parents = parentIndexes(cards);
    const shown = linesNearView(cards, parents, view, []);
    expect(linesNearView(cards.map((card) => ({ ...card })), parents, view, shown)).toBe(shown);
    const next = linesNearView(moved(cards, 'b', 40), parents, view, shown);
    expect(next.map((line) => line === shown.find((one) => one.target === line.target))).toEqual(
      next.map((line) => line.target !== 'b'),
    );
    // A view that lost the links before the moved one still finds the others.
    const lower = { ...view, top: cards.find((card) => card.id === 'a1')!.position.y + 80 };
    const part = linesNearView(moved(cards, 'b', 40), parents, lower, shown);
    expect(part.length).toBeGreaterThan(0);
    for (const line of part) expect(line === shown.find((one) => one.target === line.target)).toBe(line.target !== 'b');
  });
});

describe('buildCards over the cards shown', () => {
  it('keeps the cards that show the same, even from a fresh read of the store', () => {
    const shown = buildCards(inputs(), []);
    const fresh = nodes.map((one) => (one.id === 'b' ? { ...one, title: 'renamed' } : { ...one, position: { x: 9, y: 9 } }));
    const next = buildCards({ ...inputs(), childCounts: countChildren(fresh), visible: visibleNodes(fresh) }, shown);
    expect(next.map((card, index) => card === shown[index])).toEqual([true, true, false, true, true]);
  });

  it('gives back the very list when nothing changed', () => {
    const shown = buildCards(inputs(), []);
    expect(buildCards(inputs(), shown)).toBe(shown);
  });

  it('keeps the data of a card that only moved, so its face is not drawn again', () => {
    const shown = buildCards(inputs(), []);
    const moved = new Map([...layoutTree(visibleNodes(nodes), { x: 0, y: 0 })].map(([id, point]) => [id, { x: point.x, y: point.y + 60 }]));
    const next = buildCards(inputs({ layout: moved }), shown);
    expect(next.every((card, index) => card !== shown[index] && card.data === shown[index]!.data)).toBe(true);
    expect(next[1]!.position).toEqual({ x: shown[1]!.position.x, y: shown[1]!.position.y + 60 });
  });

  it('keeps the cards shown at their places when told to, as the same objects, and puts a new one beside its sibling as shown', () => {
    const held = { x: -5, y: -5 };
    const shown = buildCards(inputs(), [])
      .filter((card) => card.id !== 'b')
      .map((card) => ({ ...card, position: held }));
    const laidOut = layoutTree(visibleNodes(nodes), { x: 0, y: 0 });
    let asked = 0;
    const layout = () => {
      asked += 1;
      return laidOut;
    };
    const next = buildCards(inputs({ keepShownPlaces: true, layout }), shown);
    expect(next.map((card) => card.id)).toEqual(['main', 'a', 'b', 'free', 'f1']);
    expect(next.filter((card) => card.id !== 'b').every((card, index) => card === shown[index])).toBe(true);
    // Where the layout puts it below `a`, with `a` where it is shown.
    const [a, b] = [laidOut.get('a')!, laidOut.get('b')!];
    expect(next[2]!.position).toEqual({ x: held.x + b.x - a.x, y: held.y + b.y - a.y });
    expect(asked).toBe(1);
    // With every card shown and held, none needs the map laid out.
    buildCards(inputs({ keepShownPlaces: true, layout, selectedId: 'b' }), next);
    expect(asked).toBe(1);
  });

  it.each<{ name: string; list: MapNode[]; heights: Record<string, number> }>([
    {
      name: 'a second child of the main root, below a tall first one',
      list: [node('main', null), node('t', 'main'), node('new', 'main', { order: 1 })],
      heights: { t: 150 },
    },
    {
      name: 'a third child, below a branch',
      list: [node('main', null), node('a', 'main'), node('a1', 'a'), node('a2', 'a', { order: 1 }), node('new', 'main', { order: 2 })],
      heights: { a1: 120 },
    },
  ])('puts a card added among held ones where it lies on none of them: $name', ({ list, heights }) => {
    const measured = new Map(Object.entries(heights));
    const build = (shownList: MapNode[], shown: CardNode[], keepShownPlaces: boolean) => {
      const visible = visibleNodes(shownList);
      const layout = layoutTree(visible, { x: 0, y: 0 }, measured);
      const cards = buildCards({ ...inputs(), visible, childCounts: countChildren(shownList), layout, keepShownPlaces }, shown);
      return cards.map((card) => ({ ...card, measured: { width: 220, height: measured.get(card.id) ?? 92 } }));
    };
    const shown = build(list.filter((one) => one.id !== 'new'), [], false);
    const next = build(list, shown, true);
    expect(next.filter((card) => card.id !== 'new').every((card) => card.position === shown.find((one) => one.id === card.id)!.position)).toBe(true);
    expect(cardsOverlap(next)).toBe(false);
  });

  it('replaces a card whose place, mark or selection changed', () => {
    const shown = buildCards(inputs(), []);
    const next = buildCards(inputs({ selectedId: 'a' }), shown);
    expect(next.map((card, index) => card === shown[index])).toEqual([true, false, true, true, true]);
  });
});

describe('buildCards when the main root is centred again', () => {
  // A card under the main root grown taller moves every other card, the main root staying at (0, 0).
  const list = [...nodes.map((one) => (one.id === 'a' ? { ...one, collapsed: false } : one)), ...Array.from({ length: 30 }, (_, n) => node(`f${n + 2}`, 'free', { order: n + 1 }))];
  const tree = nextVisibleTree(null, list, null);
  const origin = { x: 0, y: 0 };
  const grow = (height: number) => {
    const heights = new Map(tree.visible.map((one) => [one.id, 100]));
    const first = nextTreeLayout(null, tree, origin, heights, new Set());
    const base = { ...inputs(), visible: tree.visible, childCounts: countChildren(list), heightOf: () => 100 };
    const firstInputs = { ...base, layout: first.places };
    const shown = buildCards(firstInputs, []).map((card) => ({ ...card, measured: { width: 220, height: 100 } }));
    heights.set('a1', height);
    const next = nextTreeLayout(first.layout, tree, origin, heights, new Set(['a1']));
    return { shown, base, last: { inputs: firstInputs, cards: shown }, places: next.places };
  };

  it.each([
    { name: 'from the last build, React Flow holding two cards', held: ['a1', 'b'], fromLast: true },
    { name: 'from the cards shown alone', held: ['a1', 'b'], fromLast: false },
    { name: 'on a small map, where React Flow holds every card', held: null, fromLast: true },
  ])('puts each card at its layout place, moving those React Flow does not hold where they stand: $name', ({ held, fromLast }) => {
    const { shown, base, last, places } = grow(180);
    // Positions are read before the build: a card moved in place changes its own.
    const before = shown.map((card) => ({ ...card.position }));
    const heldByFlow = held && new Set(held);
    const next = buildCards({ ...base, layout: () => places, heldByFlow }, shown, fromLast ? last : undefined);
    expect(next).not.toBe(shown);
    expect(next.map((card) => card.position)).toEqual(tree.visible.map((one) => places.get(one.id)));
    expect(next[0]!.position).toEqual(origin);
    const movedIds = next.filter((card, index) => card.position.y !== before[index]!.y).map((card) => card.id);
    expect(movedIds.length).toBeGreaterThan(30);
    for (const [index, card] of next.entries()) {
      const anew = heldByFlow === null ? movedIds.includes(card.id) : heldByFlow.has(card.id) && movedIds.includes(card.id);
      expect(card === shown[index], card.id).toBe(!anew);
      if (anew) expect(card.data).toBe(shown[index]!.data);
    }
  });

  it('leaves cards held where they are shown, and every card where it stands when nothing moved', () => {
    const { shown, base, last, places } = grow(100);
    expect(buildCards({ ...base, layout: () => places, heldByFlow: new Set() }, shown, last)).toBe(shown);
    const moved = grow(180);
    const held = buildCards({ ...moved.base, layout: () => moved.places, heldByFlow: new Set(), keepShownPlaces: true }, moved.shown, moved.last);
    expect(held).toBe(moved.shown);
  });
});

describe('buildCards from the last build', () => {
  // Each step: the list, what else the canvas hands in, and what React Flow did to the cards shown meanwhile.
  interface Step {
    name: string;
    list: (list: MapNode[]) => MapNode[];
    change?: Partial<CardInputs>;
    /** A new layout (the canvas makes one for each shape or height change). */
    relayout?: boolean;
    heights?: Record<string, number>;
    flow?: (shown: CardNode[]) => CardNode[];
  }
  const measure = (id: string, height: number) => (shown: CardNode[]) =>
    shown.map((card) => (card.id === id ? { ...card, measured: { width: 220, height } } : card));
  const steps: Step[] = [
    { name: 'a colour', list: (list) => list.map((one) => (one.id === 'b' ? { ...one, color: 'blue' } : one)) },
    { name: 'a selection with its toolbar', list: (list) => list, change: { selectedId: 'a', toolbarId: 'a' } },
    { name: 'a card measured taller', list: (list) => list, flow: measure('b', 140), relayout: true, heights: { b: 140 } },
    {
      name: 'a card added, the others held',
      list: (list) => [...list, node('c', 'main', { order: 2 })],
      change: { keepShownPlaces: true, selectedId: 'c', unseen: new Set(['c']) },
      relayout: true,
    },
    { name: 'the hold ends', list: (list) => list, flow: measure('c', 92) },
    { name: 'a card moved under another', list: (list) => list.map((one) => (one.id === 'c' ? { ...one, parentId: 'b' } : one)), relayout: true },
    { name: 'a branch unfolded', list: (list) => list.map((one) => (one.id === 'a' ? { ...one, collapsed: false } : one)), relayout: true },
    { name: 'a long branch folded', list: (list) => list.map((one) => (one.id === 'free' ? { ...one, collapsed: true } : one)), relayout: true },
    { name: 'the long branch unfolded', list: (list) => list.map((one) => (one.id === 'free' ? { ...one, collapsed: false } : one)), relayout: true },
    { name: 'a leaf removed', list: (list) => list.filter((one) => one.id !== 'a1'), relayout: true },
    { name: 'a focus', list: (list) => list, change: { focusId: 'b' }, relayout: true },
    { name: 'other handlers', list: (list) => list, change: { focusId: 'b', handlers: { ...handlers } } },
  ];

  it('gives what a build from the cards shown alone gives, card for card and object for object', () => {
    // Enough cards that the child counts are compared as tables, as on a large map.
    const leaves = Array.from({ length: 40 }, (_, n) => node(`f${n + 2}`, 'free', { order: n + 1 }));
    let list = [...nodes, ...leaves];
    let heights = new Map<string, number>();
    let layout = () => layoutTree(visibleNodes(list), { x: 0, y: 0 }, heights);
    const inputsOf = (change: Partial<CardInputs> = {}): CardInputs => {
      const visible = visibleNodes(list, change.focusId ?? null);
      return { ...inputs(), visible, childCounts: countChildren(list), layout, heightOf: () => 92, ...change };
    };
    let built: BuiltCards = { inputs: inputsOf(), cards: buildCards(inputsOf(), []) };
    let shown = built.cards as CardNode[];
    for (const step of steps) {
      list = step.list(list);
      shown = step.flow?.(shown) ?? shown;
      if (step.heights) heights = new Map([...heights, ...Object.entries(step.heights)]);
      if (step.relayout) {
        const [laidList, laidHeights] = [list, heights];
        const places = layoutTree(visibleNodes(laidList, step.change?.focusId ?? null), { x: 0, y: 0 }, laidHeights);
        layout = () => places;
      }
      const now = inputsOf(step.change);
      const fromLast = buildCards(now, shown, built);
      const alone = buildCards(now, shown);
      expect(fromLast, step.name).toEqual(alone);
      const kept = (cards: CardNode[]) => cards.map((card) => shown.includes(card));
      expect(kept(fromLast), step.name).toEqual(kept(alone));
      built = { inputs: now, cards: fromLast };
      shown = fromLast;
    }
  });
});

