// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { MapNode } from '../store/types';
import { applyChange, recordHistory, resolveEditTarget, type EditHistory } from './editHistory';
import { ids, mapNode } from './mapFixtures';
import { byId } from './tree';

const root = mapNode('root', null);
const find = (nodes: MapNode[], id: string) => nodes.find((node) => node.id === id);
const untouched = (nodes: MapNode[]) => nodes;

describe('undoing one edit on the cards as they are now', () => {
  it('removes a card the edit added and keeps a card that arrived from another device since', () => {
    const previous = [root];
    const next = [root, mapNode('topic', 'root', 0, { position: { x: 1, y: 1 }, updatedAt: 5 })];
    const now = [...next, mapNode('remote', 'root', 1, { updatedAt: 9 })];
    expect(ids(applyChange(now, next, previous))).toEqual(['root', 'remote']);
  });

  it('restores deleted cards without their layout position and leaves later cards alone', () => {
    const a = mapNode('a', 'root', 0, { position: { x: 3, y: 3 } });
    const previous = [root, a, mapNode('a1', 'a', 0)];
    const next = [root];
    const now = [root, mapNode('remote', 'root', 0)];
    const undone = applyChange(now, next, previous);
    expect(ids(undone)).toEqual(['root', 'remote', 'a', 'a1']);
    expect(find(undone, 'a')).toEqual(mapNode('a', 'root', 0));
  });

  it('reverts only the fields the edit changed, and not those another device changed since', () => {
    const before = mapNode('n', 'root', 0, { title: 'old', color: 'red', note: 'note' });
    const after = { ...before, title: 'new', color: 'blue', updatedAt: 5 };
    const now = [root, { ...after, color: 'green', tags: ['remote'], updatedAt: 9 }];
    expect(find(applyChange(now, [root, after], [root, before]), 'n')).toEqual({
      ...before,
      color: 'green',
      tags: ['remote'],
      updatedAt: 9,
    });
  });

  it('removes a field the edit added and keeps the node object when nothing is left to revert', () => {
    const before = mapNode('n', 'root');
    const after = { ...before, highlightStyle: 'underline' as const };
    expect(find(applyChange([root, after], [root, after], [root, before]), 'n')).toEqual(before);
    const remote = { ...before, title: 'changed elsewhere' };
    const now = [root, remote];
    expect(find(applyChange(now, [root, { ...before, title: 'mine' }], [root, before]), 'n')).toBe(remote);
  });

  it('does not move a card back under a parent that has since been moved under it', () => {
    // The edit moved x from under y to the root; another device then moved y under x.
    const previous = [root, mapNode('y', 'root', 0), mapNode('x', 'y', 0)];
    const next = [root, mapNode('y', 'root', 0), mapNode('x', 'root', 1)];
    const now = [root, mapNode('y', 'x', 0), mapNode('x', 'root', 1)];
    const undone = applyChange(now, next, previous);
    expect(find(undone, 'x')).toMatchObject({ parentId: 'root', order: 1 });
  });
});

describe('undoing and redoing one edit of a large map', () => {
  // A map past the run of nodes an entry's lists are told apart by, its cards
  // under the first few, and edits of it as the map's edits make them: the
  // untouched nodes are the very objects of the list before.
  const large = [root, ...Array.from({ length: 400 }, (_, n) => mapNode(`n${n}`, n < 5 ? 'root' : `n${n % 5}`, n))];
  const retitle = large.map((node) => (node.id === 'n200' ? { ...node, title: 'new' } : node));
  const repeated = { ...large.find((node) => node.id === 'n9')!, title: 'copy' };
  const edits: [string, MapNode[], MapNode[]][] = [
    ['a card added', large, [...large, mapNode('added', 'n3', 0)]],
    ['a leaf deleted', large, large.filter((node) => node.id !== 'n300')],
    ['a card retitled', large, retitle],
    ['a card moved under another', large, large.map((node) => (node.id === 'n7' ? { ...node, parentId: 'n1', order: 99 } : node))],
    ['an id repeated further on', [...large, repeated], [...retitle, repeated]],
    ['a repeated id retitled', [...large, repeated], [...large.map((node) => (node.id === 'n9' ? { ...node, title: 'new' } : node)), repeated]],
    ['a card folded', large, large.map((node) => (node.id === 'n2' ? { ...node, collapsed: true } : node))],
    ['a card deleted with its branch', large, large.filter((node) => !['n4', 'n9', 'n14'].includes(node.id))],
  ];
  // Copies share no object: every node of the lists is looked up.
  const copies = (nodes: MapNode[]) => nodes.map((node) => ({ ...node }));

  it.each(edits)('gives what a lookup of every node gives: %s', (_edit, previous, next) => {
    // Another device changed a card since.
    const now = next.map((node) => (node.id === 'n100' ? { ...node, note: 'remote' } : node));
    expect(applyChange(now, next, previous)).toEqual(applyChange(now, copies(next), copies(previous)));
    expect(applyChange(previous, previous, next)).toEqual(applyChange(previous, copies(previous), copies(next)));
  });

  // Lists as the edit path leaves them, each with its lookup: the changed
  // nodes are looked for where they stood in the entry's lists.
  const lookedUp = (nodes: MapNode[]) => {
    byId(nodes);
    return nodes;
  };
  it.each(edits)('finds the changed nodes wherever they stand now as a lookup of every node does: %s', (_edit, previous, next) => {
    const at = (nodes: MapNode[], id: string) => nodes.findIndex((node) => node.id === id);
    // Since the edit: nothing else changed; the list starts with another
    // card, so every node stands one place on; a changed card was put last,
    // under another parent.
    const shifted = (nodes: MapNode[]) => [mapNode('remote', 'root', 999), ...nodes];
    const movedLast = (nodes: MapNode[]) => {
      const index = Math.max(at(nodes, 'n7'), at(nodes, 'n200'), at(nodes, 'n2'), 1);
      return [...nodes.slice(0, index), ...nodes.slice(index + 1), { ...nodes[index]!, parentId: 'n3', order: 50 }];
    };
    for (const [from, to] of [
      [next, previous],
      [previous, next],
    ]) {
      for (const now of [from, shifted(from), movedLast(from)]) {
        expect(applyChange(lookedUp([...now]), lookedUp([...from]), lookedUp([...to]))).toEqual(applyChange(now, copies(from), copies(to)));
      }
    }
  });
});

describe('the history stacks', () => {
  const list = (title: string) => [mapNode('n', null, 0, { title })];
  const entry = (from: string, to: string) => ({ previous: list(from), next: list(to) });

  it.each([
    ['an ordinary edit pushes onto undo and empties redo', true, { undoStack: [], redoStack: [entry('x', 'y')] }, 'a', 'b', { undo: ['a>b'], redo: [] }],
    ['an unchanged list changes nothing', true, { undoStack: [], redoStack: [entry('x', 'y')] }, 'a', 'a', null],
    ['an undo moves its entry to redo', 'undo', { undoStack: [entry('a', 'b'), entry('b', 'c')], redoStack: [] }, 'c', 'b', { undo: ['a>b'], redo: ['b>c'] }],
    ['a redo moves its entry back to undo', 'redo', { undoStack: [entry('a', 'b')], redoStack: [entry('b', 'c')] }, 'b', 'c', { undo: ['a>b', 'b>c'], redo: [] }],
    ['an undo with an empty stack changes nothing', 'undo', { undoStack: [], redoStack: [] }, 'a', 'b', null],
  ] as const)('%s', (_case, mode, history, from, to, expected) => {
    const recorded = recordHistory(history as unknown as EditHistory, mode, list(from), list(to), from !== to);
    const names = (stack: EditHistory['undoStack']) => stack.map((e) => `${e.previous[0]!.title}>${e.next[0]!.title}`);
    expect(recorded && { undo: names(recorded.undoStack), redo: names(recorded.redoStack) }).toEqual(expected);
  });

  it('resolves the target of an undo and a redo from the newest entry', () => {
    const history: EditHistory = { undoStack: [entry('a', 'b')], redoStack: [entry('c', 'd')] };
    const title = (nodes: MapNode[]) => nodes[0]!.title;
    expect(title(resolveEditTarget(history, 'undo', list('b'), untouched))).toBe('a');
    expect(title(resolveEditTarget(history, 'redo', list('c'), untouched))).toBe('d');
    expect(title(resolveEditTarget({ undoStack: [], redoStack: [] }, 'undo', list('z'), untouched))).toBe('z');
  });
});
