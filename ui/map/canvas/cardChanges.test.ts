// @vitest-environment node
import { applyNodeChanges } from '@xyflow/react';
import { describe, expect, it } from 'vitest';
import { applyCardChanges, type CardChange } from './cardChanges';
import type { CardNode } from './cards';
import { placeIndexMemory } from './shownItems';

const cardOf = (id: string, y: number): CardNode => ({
  id,
  type: 'card',
  position: { x: 0, y },
  data: {} as CardNode['data'],
  measured: { width: 240, height: 40 },
});
const cards = ['a', 'b', 'c', 'd'].map((id, n) => cardOf(id, n * 50));

describe('applyCardChanges', () => {
  it.each<{ name: string; changes: CardChange[] }>([
    { name: 'a size measured', changes: [{ type: 'dimensions', id: 'c', dimensions: { width: 240, height: 90 } }] },
    {
      name: 'a size set as attributes',
      changes: [{ type: 'dimensions', id: 'a', dimensions: { width: 250, height: 60 }, setAttributes: true }],
    },
    { name: 'a drag', changes: [{ type: 'position', id: 'b', position: { x: 9, y: 9 }, dragging: true }] },
    {
      name: 'two changes of one card and one of another',
      changes: [
        { type: 'position', id: 'd', position: { x: 1, y: 2 } },
        { type: 'dimensions', id: 'd', dimensions: { width: 240, height: 70 }, resizing: false },
        { type: 'dimensions', id: 'a', dimensions: { width: 240, height: 41 } },
      ],
    },
    { name: 'a card the list does not hold', changes: [{ type: 'position', id: 'x', position: { x: 1, y: 1 } }] },
  ])('gives what applyNodeChanges gives, the unchanged cards the same objects: $name', ({ changes }) => {
    const expected = applyNodeChanges(changes, cards);
    const found = applyCardChanges(changes, cards, placeIndexMemory<CardNode>());
    expect(found).toEqual(expected);
    const changed = new Set(changes.map((change) => change.id));
    expect(found.map((card, at) => (card === cards[at]) === !changed.has(card.id))).toEqual(cards.map(() => true));
    expect(cards.map((card) => card.position.y)).toEqual([0, 50, 100, 150]);
  });
});
