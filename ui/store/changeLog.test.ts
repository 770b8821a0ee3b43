// @vitest-environment node
import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it } from 'vitest';
import {
  cardsPerCommit,
  commitNewBook,
  commitNodeEdit,
  commitPosition,
  deleteBookWithTombstone,
  isNewerRecord,
  nodeChangeRecords,
  putPositionRecord,
  recordKey,
  stampChangedNodes,
} from './changeLog';
import { errorText } from '../host/errorText';
import { book, node, record } from './contract/fixtures';
import { appClock } from './serverClock';
import { bindLibrary, listBooks, listNodes, listSyncRecords, listUnfinishedBooks } from './storeClient';
import type { MapNode } from './types';

const OWNER = 'aaaaaaaa-0000-4000-8000-000000000001';
const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
});

describe('records of a node edit', () => {
  const previous = [node('n1', 'b1'), node('n2', 'b1', { position: { x: 0, y: 0 } }), node('n3', 'b1'), node('n4', 'b1')];

  it('records changed and new nodes first, then one deleted record per removed node', () => {
    appClock.observe(OWNER, Date.now(), performance.now());
    const next = [
      node('n1', 'b1', { title: 'renamed', updatedAt: 77 }),
      node('n2', 'b1', { position: { x: 9, y: 9 } }),
      node('n5', 'b1', { updatedAt: 78 }),
    ];
    const records = nodeChangeRecords(previous, next, OWNER);
    expect(records.map((r) => [recordKey(r), r.deleted, r.data === null])).toEqual([
      ['node:n1', false, false],
      ['node:n5', false, false],
      ['node:n3', true, true],
      ['node:n4', true, true],
    ]);
    expect(records.slice(0, 2).map((r) => r.updatedAt)).toEqual([77, 78]);
    const [, , first, second] = records;
    expect(second!.updatedAt).toBeGreaterThan(first!.updatedAt);
    expect(new Set(records.map((r) => r.changeId)).size).toBe(4);
    for (const r of records) {
      expect(Object.keys(r)).toEqual(['type', 'id', 'bookId', 'data', 'deleted', 'updatedAt', 'changeId', 'pending']);
      expect(r.changeId).toMatch(uuid);
      expect(r.pending).toBe(true);
    }
  });

  it('stamps only nodes whose stored form changed, keeping the others as the same objects', () => {
    const next = [previous[0]!, { ...previous[1]!, position: { x: 5, y: 5 } }, { ...previous[2]!, note: 'new' }, node('n9', 'b1')];
    const stamped = stampChangedNodes(previous, next, 999);
    expect(stamped[0]).toBe(next[0]);
    expect(stamped[1]).toBe(next[1]);
    expect(stamped.map((n) => n.updatedAt)).toEqual([10, 10, 999, 999]);
  });

  it('writes a node moved only on the canvas without any record', async () => {
    await commitNodeEdit([], [node('n1', 'b1')]);
    const before = await listSyncRecords();
    await commitNodeEdit([node('n1', 'b1')], [node('n1', 'b1', { position: { x: 3, y: 4 } })]);
    expect(await listSyncRecords()).toEqual(before);
    expect(await listNodes('b1')).toEqual([node('n1', 'b1')]);
  });

  it('removes the nodes that the next list lacks, with their deleted records', async () => {
    await commitNodeEdit([], previous);
    await commitNodeEdit(previous, previous.slice(0, 2));
    expect((await listNodes('b1')).map((n) => n.id)).toEqual(['n1', 'n2']);
    const deleted = (await listSyncRecords()).filter((r) => r.deleted).map(recordKey);
    expect(deleted).toEqual(['node:n3', 'node:n4']);
  });
});

describe('book writers', () => {
  it('records every node, then the book, and a position only when the book has one', async () => {
    await commitNewBook(book('b1'), [node('n1', 'b1')]);
    await commitNewBook(book('b2', { position: '4', progress: 0.5 }), [node('n2', 'b2')]);
    const keys = (await listSyncRecords()).map(recordKey);
    expect(keys).toEqual(['book:b1', 'book:b2', 'node:n1', 'node:n2', 'position:b2']);
    const bookData = (await listSyncRecords()).find((r) => recordKey(r) === 'book:b1')!.data;
    expect(Object.keys(bookData!)).toEqual(['title', 'filename', 'format', 'cover', 'sha256', 'size', 'createdAt', 'updatedAt']);
  });

  it('stores a large map in batches, the book with the first, counting the cards stored', async () => {
    const total = cardsPerCommit * 2 + 500;
    const nodes = Array.from({ length: total }, (_, n) => node(`n${n}`, 'b1'));
    const progress: [number, number][] = [];
    await commitNewBook(book('b1'), nodes, undefined, (stored, of) => progress.push([stored, of]));
    expect(progress).toEqual([[cardsPerCommit, total], [cardsPerCommit * 2, total], [total, total]]);
    expect(await listNodes('b1')).toHaveLength(total);
    expect((await listSyncRecords()).filter((r) => r.pending && !r.deleted)).toHaveLength(total + 1);
  });

  it('takes the book, its stored cards and their records away when a later batch fails', async () => {
    const nodes = Array.from({ length: cardsPerCommit + 1 }, (_, n) => node(`n${n}`, 'b1'));
    // A member no store can hold fails the second batch's transaction.
    nodes[cardsPerCommit] = { ...nodes[cardsPerCommit]!, broken: () => 0 } as MapNode;
    await expect(commitNewBook(book('b1'), nodes)).rejects.toThrow();
    expect(await listBooks()).toEqual([]);
    expect(await listNodes('b1')).toEqual([]);
    // None of them was ever listed, so none was pushed: nothing is left to take back elsewhere.
    expect(await listSyncRecords()).toEqual([]);
    expect(await listUnfinishedBooks()).toEqual([]);
  });

  it('records an absent reading position as the empty text', async () => {
    await commitPosition(book('b1', { progress: 0.1, updatedAt: 42 }));
    expect(await listSyncRecords()).toEqual([
      { ...record('position', 'b1', 'b1', { updatedAt: 42, data: { position: '', progress: 0.1 } }), changeId: expect.stringMatching(uuid) },
    ]);
  });

  it('deletes with a wall-clock tombstone and no owner check when signed out', async () => {
    await bindLibrary(OWNER);
    await commitNewBook(book('b1'), [node('n1', 'b1')], OWNER);
    const before = Date.now();
    await deleteBookWithTombstone('b1');
    const tombstone = (await listSyncRecords()).find((r) => recordKey(r) === 'book:b1')!;
    expect(tombstone).toMatchObject({ deleted: true, data: null, pending: true });
    expect(tombstone.updatedAt).toBeGreaterThanOrEqual(before);
    expect(tombstone.updatedAt).toBeLessThanOrEqual(Date.now());
  });

  it('stores nothing when the store refuses the owner', async () => {
    const failure = await putPositionRecord(book('b1'), OWNER).catch(errorText);
    expect(failure).toBe('Local library account changed before saving');
    expect(await listSyncRecords()).toEqual([]);
  });
});

describe('record order', () => {
  it.each([
    [{ updatedAt: 2, changeId: 'a' }, { updatedAt: 1, changeId: 'z' }, true],
    [{ updatedAt: 1, changeId: 'z' }, { updatedAt: 2, changeId: 'a' }, false],
    [{ updatedAt: 1, changeId: 'b' }, { updatedAt: 1, changeId: 'a' }, true],
    [{ updatedAt: 1, changeId: 'a' }, { updatedAt: 1, changeId: 'b' }, false],
    [{ updatedAt: 1, changeId: 'a' }, { updatedAt: 1, changeId: 'a' }, false],
    [{ updatedAt: 1, changeId: 'ab' }, { updatedAt: 1, changeId: 'a' }, true],
  ])('isNewerRecord(%j, %j) is %s', (a, b, newer) => {
    expect(isNewerRecord(a, b)).toBe(newer);
  });
});
