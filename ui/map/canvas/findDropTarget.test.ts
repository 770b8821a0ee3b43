// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { MapNode } from '../../store/types';
import { findDropTarget, type DragCard } from './findDropTarget';

function node(id: string, parentId: string | null): MapNode {
  return { id, bookId: 'b', parentId, order: 0, title: id, createdAt: 0, updatedAt: 0 };
}

// r ─┬─ a ── c
//    ├─ b
//    └─ d
const nodes = [node('r', null), node('a', 'r'), node('c', 'a'), node('b', 'r'), node('d', 'r')];

const card = (id: string, x: number, y: number, width = 200, height = 100): DragCard => ({
  id,
  position: { x, y },
  measured: { width, height },
});

const others = [card('r', 0, 0), card('a', 400, -200), card('c', 800, -200), card('b', 400, 0), card('d', 400, 100)];

describe('findDropTarget', () => {
  it.each([
    { name: 'covering 30 % of a card marks it', dragged: card('a', 400, -70), target: 'b' },
    { name: 'exactly 28 % is enough', dragged: card('a', 400, -72), target: 'b' },
    { name: 'just under 28 % is not', dragged: card('a', 400, -72.01), target: null },
    { name: 'touching edges do not overlap', dragged: card('a', 600, 0), target: null },
    { name: 'the larger share wins', dragged: card('a', 400, 70), target: 'd' },
    { name: 'on equal shares the earlier card in tree order wins', dragged: card('a', 400, 50), target: 'b' },
    { name: "a card's own descendant never qualifies", dragged: card('a', 800, -200), target: null },
    { name: 'the main root cannot go under its own child', dragged: card('r', 400, 0), target: null },
    {
      name: 'the share is of the smaller card: a small card inside a large one is covered whole',
      dragged: card('a', 350, -50, 300, 200),
      target: 'b',
    },
    {
      name: 'the dragged card itself is skipped',
      dragged: card('b', 400, 0),
      target: null,
    },
  ])('$name', ({ dragged, target }) => {
    expect(findDropTarget(dragged, others, nodes)).toBe(target);
  });

  it('counts unmeasured cards as 220 by 92', () => {
    const unmeasured = [{ id: 'b', position: { x: 400, y: 0 } }];
    // 220 wide, overlapping 26 of 92 px high: 28.3 %.
    expect(findDropTarget({ id: 'a', position: { x: 400, y: 66 } }, unmeasured, nodes)).toBe('b');
    // 24 of 92 px: 26 %.
    expect(findDropTarget({ id: 'a', position: { x: 400, y: 68 } }, unmeasured, nodes)).toBeNull();
  });
});
