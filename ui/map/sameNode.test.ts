// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { MapNode } from '../store/types';
import { keepShownNodes, sameNode } from './sameNode';

function node(id: string, parentId: string | null, extra: Partial<MapNode> = {}): MapNode {
  return { id, bookId: 'b', parentId, order: 0, title: id, createdAt: 0, updatedAt: 0, ...extra };
}

describe('sameNode', () => {
  const rects = () => [{ x: 0.1, y: 0.2, width: 0.3, height: 0.04 }];
  const excerpt = node('x', 'main', { quote: 'q', tags: ['a', 'b'], locator: { kind: 'pdf', page: 3, rects: rects() } });
  const copy = (fields: Partial<MapNode> = {}): MapNode => ({ ...structuredClone(excerpt), ...fields });
  const moved = rects();
  moved[0]!.x = 0.5;

  it.each<{ name: string; other: MapNode; same: boolean }>([
    { name: 'a fresh copy of the same node', other: copy(), same: true },
    { name: 'a field left undefined or left out', other: copy({ note: undefined }), same: true },
    { name: 'another layout position only', other: copy({ position: { x: 5, y: 9 } }), same: true },
    { name: 'another page in the locator', other: copy({ locator: { kind: 'pdf', page: 4, rects: rects() } }), same: false },
    { name: 'a rectangle moved in the locator', other: copy({ locator: { kind: 'pdf', page: 3, rects: moved } }), same: false },
    { name: 'the tags in another order', other: copy({ tags: ['b', 'a'] }), same: false },
    { name: 'a note added', other: copy({ note: 'n' }), same: false },
    { name: 'folded', other: copy({ collapsed: true }), same: false },
  ])('$name: $same', ({ other, same }) => {
    expect(sameNode(excerpt, other)).toBe(same);
    expect(sameNode(other, excerpt)).toBe(same);
  });
});

describe('keepShownNodes', () => {
  const shown = [node('main', null, { position: { x: 0, y: 0 } }), node('a', 'main'), node('b', 'main', { order: 1 })];
  const read = () => shown.map((one) => nodeCopy(one));
  function nodeCopy(one: MapNode): MapNode {
    const copy = structuredClone(one);
    delete copy.position;
    return copy;
  }

  it.each<{ name: string; next: MapNode[]; kept: boolean[] }>([
    { name: 'the same cards read again, without their places', next: read(), kept: [true, true, true] },
    { name: 'one retitled', next: read().map((one) => (one.id === 'a' ? { ...one, title: 'new' } : one)), kept: [true, false, true] },
    { name: 'one new, one gone, in another order', next: [read()[2]!, node('c', 'main'), read()[0]!], kept: [true, false, true] },
    { name: 'an id read twice: one shown object for one entry', next: [...read(), read()[1]!], kept: [true, true, true, false] },
  ])('$name', ({ next, kept }) => {
    const result = keepShownNodes(shown, next);
    expect(result.map((one) => shown.includes(one))).toEqual(kept);
    expect(result.map((one) => one.id)).toEqual(next.map((one) => one.id));
  });
});
