import { act, render } from '@testing-library/react';
import { ReactFlow, ReactFlowProvider, type NodeChange } from '@xyflow/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { CardNode } from './cards';
import { cardsNearView } from './cardsNearView';
import type { ViewRect } from './edgeLines';
import { fitButtonViewport } from './fitViewport';

function card(id: string, x: number, y: number, height: number | null = 92): CardNode {
  const made: CardNode = {
    id,
    type: 'card',
    position: { x, y },
    width: 220,
    data: {} as CardNode['data'],
  };
  if (height !== null) made.measured = { width: 220, height };
  return made;
}

// Three columns of the layout, two rows; `far` lies well away from the rest.
const map = [
  card('main', 0, 0),
  card('a', 325, 0),
  card('b', 325, 200, 140),
  card('a1', 650, 0),
  card('b1', 650, 200),
  card('far', 5000, 3000),
];
const ids = (cards: readonly CardNode[]) => cards.map((one) => one.id);
const area = (left: number, top: number, right: number, bottom: number): ViewRect => ({ left, top, right, bottom });

describe('the cards React Flow holds on a large map', () => {
  it.each([
    { name: 'the whole map', area: area(-100, -100, 6000, 4000), held: ['main', 'a', 'b', 'a1', 'b1', 'far'] },
    { name: 'the first column and the edge of the second', area: area(-50, -50, 325, 400), held: ['main', 'a', 'b'] },
    { name: 'the second column alone', area: area(300, -50, 600, 400), held: ['a', 'b'] },
    // b reaches from 200 to 340 at its measured height, past the layout's 92.
    { name: 'below the first row, by the measured height', area: area(300, 300, 1000, 1000), held: ['b'] },
    { name: 'nothing but the far card', area: area(4000, 2000, 6000, 4000), held: ['far'] },
    { name: 'empty map space', area: area(1000, 500, 4000, 2000), held: [] },
  ])('$name', ({ area: near, held }) => {
    expect(ids(cardsNearView(map, near, []))).toEqual(held);
  });

  it('holds every card not measured yet, wherever it lies, so that each is measured once as before', () => {
    const opening = [card('main', 0, 0), card('new', 650, 900, null), card('far', 5000, 3000, null)];
    expect(ids(cardsNearView(opening, area(-50, -50, 400, 400), []))).toEqual(['main', 'new', 'far']);
  });

  it('hands back the list handed before while nothing in it changed', () => {
    const view = area(-50, -50, 400, 400);
    const first = cardsNearView(map, view, []);
    // Panned within the area, or a card far from the view edited: the same list.
    expect(cardsNearView(map, area(-40, -40, 410, 410), first)).toBe(first);
    const farEdited = map.map((one) => (one.id === 'far' ? { ...one, data: { ...one.data } } : one));
    expect(cardsNearView(farEdited, view, first)).toBe(first);
    // A card in it edited: a new list, the others the same objects.
    const aEdited = map.map((one) => (one.id === 'a' ? { ...one, position: { x: 330, y: 0 } } : one));
    const next = cardsNearView(aEdited, view, first);
    expect(next).not.toBe(first);
    expect(next[0]).toBe(first[0]);
    expect(next[1]!.position.x).toBe(330);
  });
});

// React Flow in the page, as the canvas gives it the cards: jsdom lays nothing
// out, and the library takes the view to be 500 px square; the cards lie beyond it.
describe('a card coming near the view', () => {
  afterEach(() => document.body.replaceChildren());

  function flow(cards: CardNode[], changes: NodeChange[]) {
    return (
      <ReactFlowProvider>
        <div style={{ width: 800, height: 600 }}>
          <ReactFlow nodes={cards} onlyRenderVisibleElements onNodesChange={(more) => changes.push(...more)} />
        </div>
      </ReactFlowProvider>
    );
  }
  const drawn = () => [...document.querySelectorAll<HTMLElement>('.react-flow__node')];

  it('is handed to React Flow at its measured size: neither hidden nor drawn again to be measured', async () => {
    const changes: NodeChange[] = [];
    const measured = card('b', 5000, 3000, 140);
    const near = area(4000, 2000, 8000, 4000);
    const view = render(flow(cardsNearView([measured], near, []), changes));
    // Out of view: not drawn, though React Flow never held it before.
    expect(drawn()).toHaveLength(0);
    // An unmeasured card is drawn, hidden, to be measured.
    const fresh = card('new', 6000, 0, null);
    await act(async () => view.rerender(flow(cardsNearView([measured, fresh], near, []), changes)));
    expect(drawn().map((element) => [element.dataset.id, element.style.visibility])).toEqual([['new', 'hidden']]);
    expect(changes.filter((change) => change.type === 'dimensions')).toEqual([]);
  });
});

describe('the fit button', () => {
  it.each([
    { name: 'a large map', cards: map, size: [1280, 800] },
    { name: 'one card', cards: [card('main', 0, 0)], size: [1280, 800] },
    { name: 'a tall map on a narrow pane', cards: [card('top', 0, -4000), card('bottom', 0, 4000, 300)], size: [512, 700] },
  ])('shows the whole of $name inside the canvas, not only the cards React Flow holds', ({ cards, size }) => {
    const [width, height] = size as [number, number];
    const view = fitButtonViewport(
      cards.map((one) => ({ ...one.position, width: one.measured!.width!, height: one.measured!.height! })),
      width,
      height,
      0.01,
      2,
    )!;
    for (const one of cards) {
      const left = view.x + one.position.x * view.zoom;
      const top = view.y + one.position.y * view.zoom;
      expect(left).toBeGreaterThanOrEqual(0);
      expect(top).toBeGreaterThanOrEqual(0);
      expect(left + one.measured!.width! * view.zoom).toBeLessThanOrEqual(width);
      expect(top + one.measured!.height! * view.zoom).toBeLessThanOrEqual(height);
    }
    expect(view.zoom).toBeLessThanOrEqual(2);
  });
});
