// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { MapNode } from '../../store/types';
import { mapNode } from '../mapFixtures';
import { createCardHeightMemory } from './cardHeightMemory';
import { estimatedCardHeight } from './estimatedCardHeight';
import { createCardHeights, measureCards, seeCards } from './measuredHeights';

const noted = (id: string, note: string) => mapNode(id, null, 0, { note });

describe('the memory of card heights', () => {
  it('recalls a height for the card as it read when measured, in its own book', () => {
    const memory = createCardHeightMemory();
    const card = mapNode('a', null, 0, { note: 'short', tags: ['x'], image: 'data:image/png;base64,AAAA' });
    memory.remember(card, 131);
    expect(memory.recall({ ...card })).toBe(131);
    expect(memory.recall({ ...card, color: '#fff', updatedAt: 99 })).toBe(131);
    for (const changed of [
      { title: 'other' },
      { note: 'longer note' },
      { tags: ['x', 'y'] },
      { image: 'data:image/png;base64,AAAB' },
      { quote: 'quoted' },
      { bookId: 'another book' },
    ] satisfies Partial<MapNode>[]) {
      expect(memory.recall({ ...card, ...changed })).toBeUndefined();
    }
  });

  it('keeps the books measured last', () => {
    const memory = createCardHeightMemory();
    const cards = ['b1', 'b2', 'b3', 'b4', 'b5'].map((bookId) => ({ ...mapNode('a', null), bookId }));
    for (const card of cards) memory.remember(card, 100);
    memory.remember(cards[1]!, 101);
    memory.remember({ ...mapNode('c', null), bookId: 'b6' }, 100);
    expect(cards.map((card) => memory.recall(card))).toEqual([undefined, 101, undefined, 100, 100]);
  });
});

describe('the heights the layout gives the cards', () => {
  it('remembers what was measured, estimates the rest, and estimates again only what changed unmeasured', () => {
    const memory = createCardHeightMemory();
    const drawn = noted('drawn', 'seen before');
    memory.remember(drawn, 140);
    const known = createCardHeights();
    const resized = new Set<string>();
    const far = noted('far', 'never drawn');
    expect(seeCards(known, [drawn, far], memory, resized)).toBe(false);
    expect([...known.heights]).toEqual([
      ['drawn', 140],
      ['far', estimatedCardHeight(far)],
    ]);
    expect(resized.size).toBe(0);

    // The same cards, read again, change nothing.
    expect(seeCards(known, [{ ...drawn }, far], memory, resized)).toBe(false);
    // An estimated card whose note grew is estimated again and laid out anew.
    const grown = noted('far', 'x'.repeat(200));
    expect(seeCards(known, [drawn, grown], memory, resized)).toBe(true);
    expect(known.heights.get('far')).toBe(estimatedCardHeight(grown));
    expect([...resized]).toEqual(['far']);

    // Once measured, its height is that of the drawing, kept for the next opening.
    resized.clear();
    expect(measureCards(known, [{ id: 'far', height: 107 }], (id) => (id === 'far' ? grown : undefined), memory, resized)).toBe(true);
    expect(seeCards(known, [drawn, { ...grown, title: 'retitled' }], memory, resized)).toBe(false);
    expect(known.heights.get('far')).toBe(107);
    expect(memory.recall(grown)).toBe(107);
    expect(measureCards(known, [{ id: 'far', height: 107 }], () => grown, memory, resized)).toBe(false);
  });
});

describe('the cards seen again after an edit', () => {
  it('looks only at nodes that are not where the list seen last had them', () => {
    const memory = createCardHeightMemory();
    const list = ['a', 'b', 'c', 'd'].map((id) => noted(id, id));
    const known = createCardHeights();
    seeCards(known, list, memory, new Set());
    // Nodes seen already are not looked up again, even when their heights went missing.
    known.heights.delete('c');
    const added = noted('new', 'new card');
    const next = [list[0]!, added, list[1]!, list[2]!, list[3]!];
    seeCards(known, next, memory, new Set(), list);
    expect(known.heights.has('c')).toBe(false);
    expect(known.heights.get('new')).toBe(estimatedCardHeight(added));
    // One removed before them: the rest still stand a place off.
    const changed = noted('d', 'x'.repeat(300));
    const resized = new Set<string>();
    expect(seeCards(known, [list[0]!, list[1]!, list[2]!, changed], memory, resized, next)).toBe(true);
    expect([...resized]).toEqual(['d']);
  });
});
