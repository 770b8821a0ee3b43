// @vitest-environment node
// The stamping of an edit that compares only the run of cards it changed must
// come out as the whole-list check and stamping, edit after edit, refusals included.
import { describe, expect, it } from 'vitest';
import { stampNodeEdit } from '../store/changeLog';
import type { MapNode } from '../store/types';
import { checkEditTarget } from './editChecks';
import { stampCheckedEdit } from './editStamp';
import { mapNode, sampleMap, testBookId } from './mapFixtures';
import { byId } from './tree';
import { moveUnder, removeSubtree, updateFields } from './treeEdits';

const now = 5;

function outcome(edit: () => unknown): unknown {
  try {
    return edit();
  } catch (error) {
    return { refused: (error as Error).message };
  }
}

const wholeList = (current: readonly MapNode[], target: readonly MapNode[]) =>
  outcome(() => stampNodeEdit(current, target, now, checkEditTarget(current, target, testBookId)));

type Edit = (nodes: MapNode[]) => MapNode[];
const steps: [string, Edit][] = [
  ['new card', (nodes) => [...nodes, mapNode('new', 'a', 2)]],
  ['retitle', (nodes) => updateFields(nodes, 'a1', { title: 'renamed' })],
  ['a field set to the value it has', (nodes) => updateFields(nodes, 'b', { title: 'b' })],
  ['move', (nodes) => moveUnder(nodes, 'new', 'b')],
  ['delete of a leaf', (nodes) => removeSubtree(nodes, 'a2')],
  ['delete of a branch', (nodes) => removeSubtree(nodes, 'free')],
  ['a card of another book', (nodes) => [...nodes, { ...mapNode('stranger', 'a', 3), bookId: 'b2' }]],
  ['a changed card under a missing parent', (nodes) => [...nodes, mapNode('lost', 'nowhere', 0)]],
  ['a card taken out from under its children', (nodes) => nodes.filter((node) => node.id !== 'a')],
  ['an edit beside cards under a missing parent', (nodes) => updateFields(nodes, 'root', { title: 'top' })],
  ['a changed card under that missing parent', (nodes) => updateFields(nodes, 'a1', { title: 'moved on' })],
  ['a repeated id', (nodes) => [...nodes, mapNode('b', 'root', 4, { title: 'twin' })]],
  ['every card changed', (nodes) => nodes.map((node) => ({ ...node, note: 'all' }))],
  ['a new card after that', (nodes) => [...nodes, mapNode('late', 'root', 5)]],
  ['nothing changed', (nodes) => nodes],
];

describe('stampCheckedEdit', () => {
  it('writes, records and refuses as the whole-list path, edit after edit', () => {
    let current = sampleMap();
    const ownLookup = (list: readonly MapNode[]) => new Map(list.map((node) => [node.id, node]));
    for (const [name, edit] of steps) {
      // Looked up before the edit, as a move's check does: the lookup handed on must not stay the old list's.
      byId(current);
      const target = edit(current);
      const expected = wholeList(current, target);
      const found = outcome(() => stampCheckedEdit(current, target, testBookId, now));
      expect(found, name).toEqual(expected);
      const written = 'refused' in (found as object) ? [] : (found as { nodes: MapNode[] }).nodes;
      for (const list of [current, target, written]) expect(byId(list), name).toEqual(ownLookup(list));
      // The next edit starts from what this one wrote; a refused one wrote nothing.
      if (!('refused' in (found as object))) current = (found as { nodes: MapNode[] }).nodes;
    }
  });

  it.each<[string, MapNode[]]>([
    ['repeats an id', [...sampleMap(), mapNode('a1', 'b', 3)]],
    ['holds a card of another book', [...sampleMap(), { ...mapNode('stranger', 'root', 4), bookId: 'b2' }]],
  ])('compares every card when the list it starts from %s', (_name, current) => {
    const target = updateFields(current, 'b', { title: 'again' });
    expect(outcome(() => stampCheckedEdit(current, target, testBookId, now))).toEqual(wholeList(current, target));
  });

  it('stamps from a list whose lookup moved on to the list an edit made of it', () => {
    const current = sampleMap();
    stampCheckedEdit(current, removeSubtree(current, 'a2'), testBookId, now);
    const target = updateFields(current, 'a2', { title: 'still here' });
    expect(stampCheckedEdit(current, target, testBookId, now)).toEqual(wholeList(current, target));
  });
});
