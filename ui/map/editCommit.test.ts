// @vitest-environment node
// An edit writes only the cards it changed, and starts from the list it last
// wrote: the stored rows and change records must come out as those of the
// whole-list path, which read the store before every edit and wrote every card.
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MapNode, SyncRecord } from '../store/types';

const commits: string[][] = [];
vi.mock('../store/storeClient', async (original) => {
  const actual = await original<typeof import('../store/storeClient')>();
  return {
    ...actual,
    commitChanges: vi.fn((change: Parameters<typeof actual.commitChanges>[0]) => {
      commits.push((change.nodes ?? []).map((node) => node.id));
      return actual.commitChanges(change);
    }),
  };
});

const { commitNewBook, nodeChangeRecords, stampChangedNodes } = await import('../store/changeLog');
const { commitChanges, listNodes, listSyncRecords } = await import('../store/storeClient');
const { createMapWorkspace } = await import('./workspace');
const { layoutAllNodes } = await import('./layout');
const { expandNode, moveUnder, pasteCopy, removeSubtree, updateFields } = await import('./treeEdits');
const { mapNode, openBookMap, quietEnvironment, sampleMap, testBook, testBookId } = await import('./mapFixtures');

const book = testBook(testBookId, { title: 'root', filename: 'b1.pdf', updatedAt: 1 });

type Step = { name: string } & ({ edit: (nodes: MapNode[]) => MapNode[] } | { synced: MapNode });

/** Another device retitles `b`: what a pull writes, with its guard. */
const syncedTitle: MapNode = { ...mapNode('b', 'root', 1), title: 'from the phone', updatedAt: 1_800_000_000_000 };

const steps: Step[] = [
  { name: 'new card', edit: (nodes) => layoutAllNodes([...nodes, mapNode('new', 'a', 2, { title: 'New topic' })]) },
  { name: 'retitle', edit: (nodes) => updateFields(nodes, 'a1', { title: 'renamed' }) },
  { name: 'colour', edit: (nodes) => updateFields(nodes, 'a2', { color: 'blue' }) },
  { name: 'move', edit: (nodes) => layoutAllNodes(expandNode(moveUnder(nodes, 'new', 'b'), 'b')) },
  { name: 'delete of a leaf', edit: (nodes) => layoutAllNodes(removeSubtree(nodes, 'a2')) },
  { name: 'paste of a copy', edit: (nodes) => layoutAllNodes(pasteCopy(nodes, 'a', 'free')!.nodes) },
  { name: 'fold', edit: (nodes) => layoutAllNodes(updateFields(nodes, 'a', { collapsed: true })) },
  { name: 'a field set to the value it has', edit: (nodes) => updateFields(nodes, 'b', { title: 'b' }) },
  { name: 'delete of a branch', edit: (nodes) => layoutAllNodes(removeSubtree(nodes, 'free')) },
  { name: 'a change that synchronisation wrote', synced: syncedTitle },
  { name: 'an edit of the card it changed', edit: (nodes) => updateFields(nodes, 'b', { note: 'and a note' }) },
];

async function writeSynced(node: MapNode): Promise<void> {
  const record: SyncRecord = {
    type: 'node',
    id: node.id,
    bookId: node.bookId,
    data: node,
    deleted: false,
    updatedAt: node.updatedAt,
    changeId: '00000000-0000-4000-8000-00000000ffff',
    pending: false,
  };
  await commitChanges({ nodes: [node], records: [record], expectedOwner: null, remoteGuard: record });
}

/** The stored rows and records, without what differs by nature (a record's new change id). */
async function snapshot() {
  const rows = (await listNodes(testBookId)).sort((a, b) => a.id.localeCompare(b.id));
  const records = (await listSyncRecords())
    .filter((record) => record.type === 'node')
    .map(({ changeId: _changeId, ...rest }) => rest)
    .sort((a, b) => `${a.id}:${a.deleted}`.localeCompare(`${b.id}:${b.deleted}`));
  return { rows, records };
}

async function seeded(): Promise<void> {
  globalThis.indexedDB = new IDBFactory();
  let counter = 0;
  vi.spyOn(crypto, 'randomUUID').mockImplementation(() => {
    counter += 1;
    return `00000000-0000-4000-8000-${String(counter).padStart(12, '0')}` as `${string}-${string}-${string}-${string}-${string}`;
  });
  await commitNewBook(book, sampleMap());
}

/** The whole-list path: read the store, stamp, write every card with the records of the changed ones. */
async function wholeListPath(): Promise<Awaited<ReturnType<typeof snapshot>>[]> {
  await seeded();
  const after = [];
  for (const step of steps) {
    if ('synced' in step) await writeSynced(step.synced);
    else {
      const current = await listNodes(testBookId);
      const next = stampChangedNodes(current, step.edit(current), Date.now());
      const removed = current.filter((node) => !next.some((kept) => kept.id === node.id)).map((node) => node.id);
      await commitChanges({ nodes: next, removedIds: removed, records: nodeChangeRecords(current, next) });
    }
    after.push(await snapshot());
  }
  return after;
}

async function workspacePath() {
  await seeded();
  const env = quietEnvironment();
  const workspace = createMapWorkspace(env);
  await openBookMap(workspace, env, testBookId);
  const after = [];
  const written: string[][] = [];
  for (const step of steps) {
    if ('synced' in step) await writeSynced(step.synced);
    else {
      commits.length = 0;
      expect(await workspace.applyEdit(step.edit)).toBe(true);
      written.push(...commits);
    }
    after.push(await snapshot());
  }
  return { after, written, shown: workspace.getState().nodes };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'], now: 1_700_000_000_000 });
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('an edit writes only what it changed', () => {
  it('leaves the same rows and change records as writing the whole list, edit after edit', async () => {
    const expected = await wholeListPath();
    const { after } = await workspacePath();
    for (const [index, step] of steps.entries()) {
      expect({ step: step.name, ...after[index] }).toEqual({ step: step.name, ...expected[index] });
    }
    // The synced title survived the edit of the same card that followed it.
    expect(after.at(-1)!.rows.find((node) => node.id === 'b')).toMatchObject({ title: 'from the phone', note: 'and a note' });
  });

  it('sends the store only the cards each edit changed', async () => {
    const { written, shown } = await workspacePath();
    expect(written).toEqual([
      // The new card: laid out, the cards it moved are not changed cards.
      ['new'],
      ['a1'],
      ['a2'],
      // The move unfolds the target, which gains its `collapsed`, and the card moved.
      ['b', 'new'],
      [],
      // The target, unfolded, and the copies of `a` and its remaining child.
      ['free', expect.any(String), expect.any(String)],
      ['a'],
      [],
      [],
      ['b'],
    ]);
    // The workspace shows what synchronisation wrote, with the edit on top.
    expect(shown.find((node) => node.id === 'b')).toMatchObject({ title: 'from the phone', note: 'and a note' });
  });
});

describe('the list an edit starts from', () => {
  it('is read from the store again once the book is opened again', async () => {
    await seeded();
    const env = quietEnvironment();
    const workspace = createMapWorkspace(env);
    await openBookMap(workspace, env, testBookId);
    expect(await workspace.applyEdit((nodes) => updateFields(nodes, 'a1', { title: 'renamed' }))).toBe(true);
    // A writer this page's store client does not count: another copy of the store code.
    const { commitChanges: uncounted } = await import('../store/browserStore');
    await uncounted({ nodes: [mapNode('late', 'root', 9)] });
    workspace.closeBook();
    await openBookMap(workspace, env, testBookId);
    expect(await workspace.applyEdit((nodes) => updateFields(nodes, 'b', { note: 'n' }))).toBe(true);
    expect(workspace.getState().nodes.map((node) => node.id)).toContain('late');
  });

  it.each<{ name: string; step: (workspace: ReturnType<typeof createMapWorkspace>) => Promise<unknown>; changed: string[] }>([
    {
      name: 'the first edit after opening, read from the store',
      step: (workspace) => workspace.applyEdit((nodes) => updateFields(nodes, 'a1', { title: 'renamed' })),
      changed: ['a1'],
    },
    {
      name: 'a synced copy of the book with one card changed',
      step: async (workspace) => {
        const stored = await listNodes(testBookId);
        workspace.showSyncedNodes(book.id, stored.map((node) => (node.id === 'b' ? { ...node, title: 'from the phone' } : node)));
      },
      changed: ['b'],
    },
  ])('hands the cards it left alone as the objects shown before: $name', async ({ step, changed }) => {
    await seeded();
    const env = quietEnvironment();
    const workspace = createMapWorkspace(env);
    await openBookMap(workspace, env, testBookId);
    const before = new Map(workspace.getState().nodes.map((node) => [node.id, node]));
    await step(workspace);
    const renewed = workspace.getState().nodes.filter((node) => before.get(node.id) !== node).map((node) => node.id);
    expect(renewed).toEqual(changed);
  });
});
