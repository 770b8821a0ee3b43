// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { MapNode } from '../store/types';
import type { ExcerptDraft } from './mapTypes';
import { ids, mapNode, sampleMap, testBookId } from './mapFixtures';
import { childrenOf, unlinkedLeafAt } from './tree';
import { stampCheckedEdit } from './editStamp';
import {
  createMainRoot,
  detachNode,
  dropReorder,
  insertExcerpt,
  moveSibling,
  moveUnder,
  pasteCopy,
  removeSubtree,
  updateFields,
} from './treeEdits';

const locator = { kind: 'pdf' as const, page: 3, rects: [{ x: 0.1, y: 0.2, width: 0.3, height: 0.05 }] };
const draft = (extra: Partial<ExcerptDraft> = {}): ExcerptDraft => ({ quote: 'A quote', locator, color: 'blue', ...extra });
const find = (nodes: MapNode[], id: string) => nodes.find((node) => node.id === id)!;
const orders = (nodes: MapNode[], parentId: string) => childrenOf(nodes, parentId).map((node) => [node.id, node.order]);

describe('inserting an excerpt', () => {
  it.each([
    ['the main root selected: under the main root', 'root', 'root'],
    ['a child selected: beside it', 'a1', 'a'],
    ['a node under an independent root selected: beside it', 'f1', 'free'],
    ['an independent root selected: under the main root', 'free', 'root'],
    ['nothing selected: under the main root', null, 'root'],
  ])('%s', (_case, selected, parent) => {
    const next = insertExcerpt(sampleMap(), testBookId, selected, draft(), 'new', 50);
    expect(next.at(-1)).toMatchObject({ id: 'new', parentId: parent, independent: false, createdAt: 50 });
  });

  it('becomes an independent root in a book without a main root', () => {
    const nodes = [mapNode('r1', null, 0, { independent: true }), mapNode('r2', null, 1, { independent: true })];
    expect(insertExcerpt(nodes, testBookId, null, draft(), 'new', 50).at(-1)).toMatchObject({ parentId: null, independent: true, order: 2 });
  });

  it('goes after the last sibling even when earlier siblings were deleted', () => {
    // Orders 0 and 2 remain of three siblings: the sibling count would give a second card with order 2.
    const nodes = [mapNode('root', null), mapNode('a', 'root', 0), mapNode('c', 'root', 2)];
    const next = insertExcerpt(nodes, testBookId, 'root', draft(), 'new', 50);
    expect(find(next, 'new').order).toBe(3);
  });

  it('expands the collapsed parent and grandparent', () => {
    const nodes = sampleMap().map((node) => (['root', 'a'].includes(node.id) ? { ...node, collapsed: true } : node));
    const next = insertExcerpt(nodes, testBookId, 'a1', draft(), 'new', 50);
    expect([find(next, 'root').collapsed, find(next, 'a').collapsed, find(next, 'b').collapsed]).toEqual([false, false, undefined]);
  });

  it.each([
    ['a short quote is the title', { quote: 'Short' }, 'Short'],
    ['a quote of 84 characters is the whole title', { quote: 'q'.repeat(84) }, 'q'.repeat(84)],
    ['a quote of 85 characters is cut to 84 and an ellipsis', { quote: 'q'.repeat(85) }, `${'q'.repeat(84)}…`],
    ['a cut never splits a character outside the basic plane', { quote: `${'q'.repeat(83)}😀tail` }, `${'q'.repeat(83)}…`],
    ['an image excerpt keeps its own title', { quote: '', title: 'Figure 2', image: 'data:image/jpeg;base64,AA' }, 'Figure 2'],
  ])('title: %s', (_case, fields, title) => {
    const node = insertExcerpt(sampleMap(), testBookId, null, draft(fields), 'new', 50).at(-1)!;
    expect(node.title).toBe(title);
    expect(() => JSON.parse(JSON.stringify(node.title))).not.toThrow();
    expect(node.title.isWellFormed()).toBe(true);
  });

  it('copies the draft locator and leaves out what the draft lacks', () => {
    const given = draft({ note: 'n', highlightStyle: 'underline' });
    const node = insertExcerpt(sampleMap(), testBookId, null, given, 'new', 50).at(-1)!;
    expect(node.locator).toEqual(locator);
    expect(node.locator).not.toBe(locator);
    expect(node).toMatchObject({ quote: 'A quote', color: 'blue', note: 'n', highlightStyle: 'underline' });
    expect('image' in node).toBe(false);
  });
});

describe('copying and moving', () => {
  it('pastes a copy of a subtree onto one of its own descendants once, with new ids and no links', () => {
    const nodes = sampleMap().map((node) => (node.id === 'a' ? { ...node, collapsed: true, links: ['b'] } : node));
    const pasted = pasteCopy(nodes, 'a', 'a2', 70)!;
    const copies = pasted.nodes.slice(nodes.length);
    expect(copies.map((copy) => copy.title)).toEqual(['a', 'a1', 'a2']);
    expect(copies[0]).toMatchObject({ id: pasted.rootId, parentId: 'a2', order: 0, collapsed: true, links: [], createdAt: 70 });
    expect(copies[1]!.parentId).toBe(pasted.rootId);
    expect(new Set(copies.map((copy) => copy.id)).size).toBe(3);
    expect(copies.some((copy) => nodes.some((node) => node.id === copy.id))).toBe(false);
  });

  it('pastes after the last child of the target and shows the target open', () => {
    const nodes = sampleMap().map((node) => (node.id === 'a' ? { ...node, collapsed: true } : node));
    const pasted = pasteCopy(nodes, 'b', 'a')!;
    expect(find(pasted.nodes, pasted.rootId).order).toBe(2);
    expect(find(pasted.nodes, 'a').collapsed).toBe(false);
  });

  it.each([
    ['a missing source', 'gone', 'a'],
    ['a missing target', 'a', 'gone'],
  ])('does not paste with %s', (_case, source, target) => {
    expect(pasteCopy(sampleMap(), source, target)).toBeNull();
  });

  it('does not paste across books', () => {
    const nodes = [...sampleMap(), mapNode('other', null, 0, { bookId: 'b2' })];
    expect(pasteCopy(nodes, 'a', 'other')).toBeNull();
  });

  it('moves a node last under its target, and last again under its own parent', () => {
    expect(find(moveUnder(sampleMap(), 'b', 'a'), 'b')).toMatchObject({ parentId: 'a', order: 2, independent: false });
    expect(find(moveUnder(sampleMap(), 'a1', 'a'), 'a1').order).toBe(2);
    expect(moveUnder(sampleMap(), 'root', 'a1')).toEqual(sampleMap());
  });

  it('shows the children of the card moved into, and changes no other card', () => {
    const folded = sampleMap().map((node) => (node.id === 'a' ? { ...node, collapsed: true } : node));
    const moved = moveUnder(folded, 'b', 'a');
    expect(find(moved, 'a').collapsed).toBe(false);
    expect(moved.filter((node, index) => node !== folded[index]).map((node) => node.id)).toEqual(['a', 'b']);
    // Orders in fractions: one past the greatest, as the last-order rule has it.
    const fractional = folded.map((node) => (node.id === 'a1' ? { ...node, order: -0.5 } : node.parentId === 'a' ? { ...node, order: -2 } : node));
    expect(find(moveUnder(fractional, 'b', 'a'), 'b').order).toBe(0.5);
  });

  it('detaches a child as an independent root after every root; a root stays', () => {
    expect(find(detachNode(sampleMap(), 'a'), 'a')).toMatchObject({ parentId: null, independent: true, order: 2 });
    expect(detachNode(sampleMap(), 'free')).toEqual(sampleMap());
  });

  it('removes a whole subtree and every link to it', () => {
    const nodes = sampleMap().map((node) => (node.id === 'b' ? { ...node, links: ['a1', 'f1'] } : node));
    const next = removeSubtree(nodes, 'a');
    expect(ids(next)).toEqual(['root', 'b', 'free', 'f1']);
    expect(find(next, 'b').links).toEqual(['f1']);
  });

  // A card whose children come after it in the list, or that lies under
  // itself, is not a leaf: its branch goes with it.
  const linked = (nodes: MapNode[]) => nodes.map((node) => (node.id === 'root' ? { ...node, links: ['a2', 'b', 'x'] } : node));
  it.each([
    ['a leaf', sampleMap(), 'a2', ['root', 'a', 'b', 'a1', 'free', 'f1'], ['b', 'x']],
    ['a leaf given twice', [...sampleMap(), mapNode('a2', 'b', 0)], 'a2', ['root', 'a', 'b', 'a1', 'free', 'f1'], ['b', 'x']],
    ['a card with a child further on', [...sampleMap(), mapNode('b1', 'b', 0)], 'b', ['root', 'a', 'a1', 'a2', 'free', 'f1'], ['a2', 'x']],
    ['a card under itself', [...sampleMap(), mapNode('self', 'self', 0)], 'self', ['root', 'a', 'b', 'a1', 'a2', 'free', 'f1'], ['a2', 'b', 'x']],
    ['a card not in the list', sampleMap(), 'gone', ['root', 'a', 'b', 'a1', 'a2', 'free', 'f1'], ['a2', 'b', 'x']],
  ])('removes %s with the links to it', (_case, nodes, id, left, links) => {
    const next = removeSubtree(linked(nodes), id);
    expect(ids(next)).toEqual(left);
    expect(find(next, 'root').links).toEqual(links);
  });
});

describe('sibling order', () => {
  const nodes = [mapNode('root', null), mapNode('x', 'root', 0), mapNode('y', 'root', 5), mapNode('z', 'root', 9)];

  it.each([
    ['the first child up', 'x', -1, [['x', 0], ['y', 5], ['z', 9]]],
    ['the last child down', 'z', 1, [['x', 0], ['y', 5], ['z', 9]]],
    ['a middle child up', 'y', -1, [['y', 0], ['x', 1], ['z', 2]]],
    ['a middle child down', 'y', 1, [['x', 0], ['z', 1], ['y', 2]]],
    ['a root', 'root', 1, [['x', 0], ['y', 5], ['z', 9]]],
  ] as const)('moveSibling: %s', (_case, id, delta, expected) => {
    expect(orders(moveSibling(nodes, id, delta), 'root')).toEqual(expected);
  });

  // Laid out at (0, 0), the root's three children sit at y −120, 0 and 120.
  it.each([
    ['above every sibling: first', -500, ['z', 'x', 'y']],
    ['between the first two', -60, ['x', 'z', 'y']],
    ['below every sibling: last', 500, ['x', 'y', 'z']],
    ['at a y that is not a number: unchanged', Number.NaN, ['x', 'y', 'z']],
  ])('dropReorder %s', (_case, dropY, expected) => {
    expect(childrenOf(dropReorder(nodes, 'z', dropY), 'root').map((node) => node.id)).toEqual(expected);
  });
});

describe('fields and the main root', () => {
  it('replaces an imported colour with a palette colour and drops fields given as undefined', () => {
    const nodes = [mapNode('n', null, 0, { sourceColor: '#123456', sourceStyle: 'x', highlightStyle: 'fill' })];
    const [node] = updateFields(nodes, 'n', { color: 'red', highlightStyle: undefined });
    expect(node).toEqual(mapNode('n', null, 0, { color: 'red' }));
  });

  it('makes a main root named after the book', () => {
    expect(createMainRoot({ id: 'b9', title: 'Walden' }, 5, 'r')).toEqual({
      id: 'r',
      bookId: 'b9',
      parentId: null,
      order: 0,
      title: 'Walden',
      createdAt: 5,
      updatedAt: 5,
    });
  });
});

describe('edits of a list whose lookup and counts were handed on by earlier edits', () => {
  // A generated map with links; each edit is stamped as the map's edits are,
  // which hands the lookup and the counts on to the list it makes.
  const generated = (): MapNode[] => {
    const nodes = [mapNode('n0', null, 0)];
    for (let index = 1; index < 40; index += 1) {
      const links = index % 7 === 0 ? [`n${(index * 3) % 40}`] : undefined;
      nodes.push(mapNode(`n${index}`, `n${(index * 7 + 3) % index}`, index, links ? { links } : {}));
    }
    return nodes;
  };
  const edits: [string, (nodes: MapNode[]) => MapNode[]][] = [
    ['a leaf added', (nodes) => [...nodes, mapNode('new', 'n3', 99)]],
    ['a retitle', (nodes) => updateFields(nodes, 'n5', { title: 'Again' })],
    ['a link made to a leaf', (nodes) => updateFields(nodes, 'n1', { links: ['new'] })],
    ['a leaf moved', (nodes) => moveUnder(nodes, 'n39', 'n38')],
    ['an unlinked leaf removed', (nodes) => removeSubtree(nodes, 'n38')],
    ['a linked leaf removed', (nodes) => removeSubtree(nodes, 'new')],
    ['a branch removed', (nodes) => removeSubtree(nodes, 'n2')],
    ['a link taken away', (nodes) => updateFields(nodes, 'n7', { links: undefined })],
  ];

  it('remove and update as a walk of the list does after each edit', () => {
    let list = generated();
    const history = [list];
    for (const [name, edit] of [...edits, ['undone', () => history[2]!] as const]) {
      list = stampCheckedEdit(list, edit(list), testBookId, 100).nodes;
      history.push(list);
      // A copy of the list has no lookup, and is walked.
      for (const [at, node] of list.entries()) {
        const leaf = !list.some((other) => other.parentId === node.id || other.links?.includes(node.id));
        expect(unlinkedLeafAt(list, node.id), `${name}: ${node.id} a leaf`).toBe(leaf ? at : -1);
        expect(removeSubtree(list, node.id), `${name}: removing ${node.id}`).toEqual(removeSubtree([...list], node.id));
        expect(updateFields(list, node.id, { title: 'T' }), `${name}: ${node.id}`).toEqual(updateFields([...list], node.id, { title: 'T' }));
      }
    }
  });
});
