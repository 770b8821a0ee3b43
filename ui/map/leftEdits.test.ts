import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { commitNewBook, stampNodeEdit } from '../store/changeLog';
import { listNodes } from '../store/storeClient';
import type { MapNode } from '../store/types';
import { writeKeptIfLeft, writeLeftEdits } from './leftEdits';
import { testBook } from './mapFixtures';

const card = (id: string, updatedAt: number, extra: Partial<MapNode> = {}): MapNode => ({
  id,
  bookId: 'b1',
  parentId: id === 'root' ? null : 'root',
  order: 0,
  title: id,
  createdAt: 1,
  updatedAt,
  ...extra,
});

// Writes that end only when the test lets them: the page goes while they run.
const ends: (() => void)[] = [];
const never = () => new Promise<void>((end) => ends.push(end));
const titles = async () => (await listNodes('b1')).map((node) => `${node.id}:${node.title}`).sort();

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
});

afterEach(() => {
  for (const end of ends.splice(0)) end();
});

describe('edits whose write the page left', () => {
  it('are written at the book\'s next opening: what did not land, never over a newer card, once', async () => {
    await commitNewBook(testBook('b1'), [card('root', 1), card('gone', 1), card('newer', 1)]);
    const stored = await listNodes('b1');
    // An excerpt, a card removed and a card retitled, written when the page goes.
    const edit = stampNodeEdit(stored, [...stored.filter((node) => node.id !== 'gone'), card('excerpt', 5, { quote: 'Kept' })], 5);
    void writeKeptIfLeft('b1', null, edit, never);
    // Another account's edit: this library is not that account's, and never takes it.
    void writeKeptIfLeft('b1', 'someone', stampNodeEdit(stored, [...stored, card('theirs', 5)], 5), never);
    // Meanwhile, elsewhere, a newer title landed; the retitle kept here is older.
    const older = stampNodeEdit(stored, stored.map((node) => (node.id === 'newer' ? { ...node, title: 'older' } : node)), 3);
    void writeKeptIfLeft('b1', null, older, never);
    const newer = stampNodeEdit(stored, stored.map((node) => (node.id === 'newer' ? { ...node, title: 'newest' } : node)), 9);
    await commitNewBook(testBook('b1'), newer.nodes);
    globalThis.dispatchEvent(new Event('pagehide'));

    await writeLeftEdits('b1', null);
    expect(await titles()).toEqual(['excerpt:excerpt', 'newer:newest', 'root:root']);
    await writeLeftEdits('b1', null);
    await writeLeftEdits('b1', 'someone');
    expect(await titles()).toEqual(['excerpt:excerpt', 'newer:newest', 'root:root']);
    expect(localStorage.length).toBe(0);
  });

  it('keep nothing once the write has landed', async () => {
    await commitNewBook(testBook('b1'), [card('root', 1)]);
    const edit = stampNodeEdit(await listNodes('b1'), [card('root', 1), card('excerpt', 5)], 5);
    await writeKeptIfLeft('b1', null, edit, async () => undefined);
    globalThis.dispatchEvent(new Event('pagehide'));
    expect(localStorage.length).toBe(0);
  });
});
