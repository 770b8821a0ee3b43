import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { MapNode } from '../store/types';

vi.mock('../store/changeLog', async (original) => {
  const actual = await original<typeof import('../store/changeLog')>();
  return { ...actual, commitPosition: vi.fn(actual.commitPosition) };
});

const { commitNewBook, commitNodeEdit, commitPosition } = await import('../store/changeLog');
const { bindLibrary, clearLibrary, getBook, listNodes, listSyncRecords } = await import('../store/storeClient');
const { createMapWorkspace } = await import('./workspace');
const { openBookHolder, openBookMap, testBook } = await import('./mapFixtures');
const { maxMapCards } = await import('../store/mapBounds');
const { exportBookPackage } = await import('../import/bookPackageExport');
const { importBookPackage } = await import('../import/bookPackageImport');

const OWNER = 'aaaaaaaa-0000-4000-8000-000000000001';
const OTHER = 'bbbbbbbb-0000-4000-8000-000000000002';

interface SetUpOptions {
  userId?: string | null | (() => string | null);
  /** Stands in for the question the reader answers. */
  prompt?: () => Promise<string | null>;
}

function setUp(options: SetUpOptions = {}) {
  const notices: string[] = [];
  const events: string[] = [];
  const answers: (string | null)[] = [];
  const prompts: [string, string][] = [];
  const holder = openBookHolder();
  const env = {
    ...holder,
    ready: () => true,
    userId: () => (typeof options.userId === 'function' ? options.userId() : (options.userId ?? null)),
    sessionGeneration: () => 0,
    syncClient: () => null,
    syncFailed: () => {},
    showNotice: (text: string) => notices.push(text),
    promptText: async (message: string, initial: string) => {
      prompts.push([message, initial]);
      return options.prompt ? options.prompt() : (answers.shift() ?? null);
    },
    analyticsEvent: (name: string) => events.push(name),
    showReaderTab: () => {},
  };
  const workspace = createMapWorkspace(env);
  const state = () => workspace.getState();
  const node = (title: string) => state().nodes.find((candidate) => candidate.title === title)!;
  // Stored lists come back in the store's row order, so the root is looked up.
  const root = () => state().nodes.find((candidate) => candidate.parentId === null)!;
  const titles = (nodes: MapNode[] = state().nodes) => nodes.map((candidate) => candidate.title).sort();
  return { workspace, holder, state, node, root, titles, notices, events, answers, prompts };
}

async function openedBook(id = 'b1', options: SetUpOptions = {}) {
  await commitNewBook(testBook(id), []);
  const context = setUp(options);
  await openBookMap(context.workspace, context.holder, id);
  return context;
}

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
});

describe('opening a book', () => {
  it('creates, stamps and commits the main root once and selects it', async () => {
    const { state } = await openedBook();
    const [root] = state().nodes;
    expect(root).toMatchObject({ bookId: 'b1', parentId: null, title: 'Book b1', position: { x: 0, y: 0 } });
    expect(state().selectedNodeId).toBe(root!.id);
    expect((await listNodes('b1')).map((node) => node.id)).toEqual([root!.id]);
    const records = (await listSyncRecords()).filter((record) => record.type === 'node');
    expect(records).toHaveLength(1);

    const again = setUp();
    await openBookMap(again.workspace, again.holder, 'b1');
    expect(again.state().nodes.map((node) => node.id)).toEqual([root!.id]);
    expect((await listSyncRecords()).filter((record) => record.type === 'node')).toHaveLength(1);
  });
});

describe('editing the map', () => {
  it('gives two quick topics consecutive orders: the second reads what the first wrote', async () => {
    const { workspace, state, notices } = await openedBook();
    await Promise.all([workspace.addTopic(), workspace.addTopic()]);
    const topics = state().nodes.filter((node) => node.parentId !== null);
    expect(topics.map((node) => [node.title, node.order])).toEqual([
      ['New topic', 0],
      ['New topic', 1],
    ]);
    expect(state().selectedNodeId).toBe(topics[1]!.id);
    expect(notices).toEqual(['Topic created.', 'Topic created.']);
    expect((await listNodes('b1')).length).toBe(3);
  });

  it('appends a topic after the last sibling once an earlier one was deleted', async () => {
    const { workspace, state, node } = await openedBook();
    const rootId = state().nodes[0]!.id;
    for (const title of ['one', 'two', 'three']) {
      workspace.selectNode(rootId);
      await workspace.addTopic();
      await workspace.updateNode(state().selectedNodeId!, { title });
    }
    await workspace.deleteNode(node('one'));
    workspace.selectNode(rootId);
    await workspace.addTopic();
    const orders = (await listNodes('b1')).filter((n) => n.parentId === rootId).map((n) => n.order);
    expect(new Set(orders).size).toBe(orders.length);
  });

  it('hands each edit to subscribers in one update: the list with its history and the selection it makes', async () => {
    const { workspace, state, root } = await openedBook();
    const seen: ReturnType<typeof state>[] = [];
    workspace.subscribe(() => seen.push(state()));
    // The first state that shows the new card, the pasted copy or the deletion is already the whole edit.
    const firstShowing = (test: (nodes: MapNode[]) => boolean) => seen.find((one) => test(one.nodes))!;

    await workspace.addTopic();
    const topic = state().selectedNodeId!;
    expect(firstShowing((nodes) => nodes.some((node) => node.id === topic))).toMatchObject({ selectedNodeId: topic });
    expect(firstShowing((nodes) => nodes.some((node) => node.id === topic)).undoStack).toHaveLength(1);

    workspace.markForPaste(state().nodes.find((node) => node.id === topic)!, false);
    seen.length = 0;
    await workspace.pasteInto(root());
    const copy = state().selectedNodeId!;
    expect(copy).not.toBe(topic);
    expect(firstShowing((nodes) => nodes.some((node) => node.id === copy))).toMatchObject({ selectedNodeId: copy });

    seen.length = 0;
    await workspace.deleteNode(state().nodes.find((node) => node.id === copy)!);
    const deleted = firstShowing((nodes) => !nodes.some((node) => node.id === copy));
    expect(deleted.selectedNodeId).toBe(root().id);
    expect(deleted.undoStack).toHaveLength(3);
  });

  it('places a new excerpt beside the selected card, reports it and selects it', async () => {
    const { workspace, state, root, events } = await openedBook();
    await workspace.addTopic();
    const topic = state().selectedNodeId;
    await workspace.addExcerpt({ quote: 'x'.repeat(100), locator: { kind: 'pdf', page: 2, rects: [] }, color: 'pink' });
    const excerpt = state().nodes.find((node) => node.id === state().selectedNodeId)!;
    expect(excerpt).toMatchObject({ parentId: root().id, title: `${'x'.repeat(84)}…`, color: 'pink' });
    expect(excerpt.position).toBeDefined();
    expect(state().nodes.find((node) => node.id === topic)!.order).toBe(0);
    expect(events).toEqual(['excerpt_created']);
  });

  it('shows one notice and changes nothing when the store refuses the edit', async () => {
    await bindLibrary(OWNER);
    const { workspace, state, notices } = await openedBook('b1', { userId: OWNER });
    const before = state().nodes;
    // Another account took the library over meanwhile: the store refuses every write of this one.
    const stored = await listNodes('b1');
    await clearLibrary(OWNER);
    await commitNewBook(testBook('b1'), stored);
    await bindLibrary(OTHER);
    await workspace.addTopic();
    // The store's own words, not the storage-space ones: the device has room.
    expect(notices).toEqual(['Could not save the change: Local library account changed before saving']);
    expect(state().nodes).toBe(before);
    expect(state().undoStack).toEqual([]);
    expect(await listNodes('b1')).toHaveLength(1);
  });

  // Each leave lets go of the book, then of the map, as the session does, at
  // once after the excerpt is asked for; then b1 is opened again.
  it.each([
    ['the library', async () => undefined],
    ['another book', (open: (id: string) => Promise<void>) => open('b2')],
    ['the same book again', (open: (id: string) => Promise<void>) => open('b1')],
  ])('writes an excerpt asked for just before leaving for %s, and never into the next book', async (_leave, next) => {
    await commitNewBook(testBook('b2'), []);
    const { workspace, holder, state, notices, root } = await openedBook();
    const open = (id: string) => openBookMap(workspace, holder, id);
    const first = root();
    const excerpt = workspace.addExcerpt({ quote: 'Kept whatever comes next', locator: { kind: 'pdf', page: 1, rects: [] }, color: 'green' });
    holder.open(null);
    workspace.closeBook();
    await next(open);
    await open('b1');
    await excerpt;
    expect(state().nodes.map((node) => node.title).sort()).toEqual(['Book b1', 'Kept whatever comes next']);
    expect(state().nodes.find((node) => node.quote)?.parentId).toBe(first.id);
    expect((await listNodes('b1')).map((node) => node.title).sort()).toEqual(['Book b1', 'Kept whatever comes next']);
    expect((await listNodes('b2')).filter((node) => node.quote)).toEqual([]);
    expect(notices).toEqual([]);
  });

  it('runs an edit asked for on a book after another is open against the book it was asked on; a left undo does nothing', async () => {
    await commitNewBook(testBook('b2'), []);
    const { workspace, holder, state, notices } = await openedBook();
    await workspace.addTopic();
    const late = workspace.applyEdit((nodes) => [...nodes, { ...nodes[0]!, id: 'late', parentId: nodes[0]!.id, title: 'Late' }]);
    const undo = workspace.undoEdit();
    await openBookMap(workspace, holder, 'b2');
    // Written, but no longer the shown book's: the caller's follow-ups are not for the book on show.
    expect(await late).toBe(false);
    await undo;
    expect((await listNodes('b1')).map((node) => node.title).sort()).toEqual(['Book b1', 'Late', 'New topic']);
    expect((await listNodes('b2')).map((node) => node.title)).toEqual(['Book b2']);
    expect(holder.openBook()!.id).toBe('b2');
    expect(state().nodes.map((node) => node.title)).toEqual(['Book b2']);
    expect(notices).toEqual(['Topic created.']);
  });

  it('holds a map to the bound of every other door: a card past it is refused with the bound named, and nothing is written', async () => {
    const rootId = 'full-root';
    const cards = [
      { id: rootId, bookId: 'b1', parentId: null, order: 0, title: 'Book b1', createdAt: 1, updatedAt: 1 },
      ...Array.from({ length: maxMapCards }, (_, n) => ({ id: `card-${n}`, bookId: 'b1', parentId: rootId, order: n, title: `Card ${n}`, createdAt: 1, updatedAt: 1 })),
    ];
    await commitNewBook(testBook('b1', { bytes: new TextEncoder().encode('%PDF-1.7\n').buffer as ArrayBuffer, sha256: '' }), cards);
    const { workspace, holder, state, node, notices } = setUp();
    await openBookMap(workspace, holder, 'b1');
    const full = "This book's map has more than 20,000 cards.";

    await workspace.addTopic();
    workspace.selectNode('card-0');
    await workspace.addExcerpt({ quote: 'One more', locator: { kind: 'pdf', page: 1, rects: [] }, color: 'yellow' });
    await workspace.handleNodeAction('copy', node('Card 1'));
    await workspace.handleNodeAction('paste', node('Card 2'));
    expect(notices).toEqual([full, full, 'Node copied. Choose a destination and paste.', full]);
    expect(state().nodes).toHaveLength(maxMapCards + 1);
    expect(await listNodes('b1')).toHaveLength(maxMapCards + 1);

    // Edits that add no card go on; one taken away makes room for one.
    await workspace.updateNode('card-3', { title: 'Renamed' });
    await workspace.deleteNode(node('Card 4'));
    workspace.selectNode(rootId);
    await workspace.addTopic();
    expect(notices.slice(4)).toEqual(['Node deleted.', 'Topic created.']);
    expect((await listNodes('b1')).map((card) => card.title)).toEqual(expect.arrayContaining(['Renamed', 'New topic']));
    expect(await listNodes('b1')).toHaveLength(maxMapCards + 1);

    // The map as the reader left it leaves as a package and comes back whole.
    const exported = exportBookPackage((await getBook('b1'))!, await listNodes('b1'));
    const imported = await importBookPackage(await exported.arrayBuffer());
    expect(imported.nodes.map((card) => card.title).sort()).toEqual((await listNodes('b1')).map((card) => card.title).sort());
  }, 120_000);

  it('refuses a card under a parent that is not in the list, but does not let an orphan block other edits', async () => {
    const { workspace, state, notices } = await openedBook();
    const root = state().nodes[0]!;
    // Synchronisation delivered a card whose parent has not arrived.
    const orphan: MapNode = { ...root, id: 'orphan', parentId: 'not-here', independent: false, title: 'orphan' };
    await commitNodeEdit([root], [root, orphan]);
    await workspace.addTopic();
    expect(notices).toEqual(['Topic created.']);
    expect(await workspace.applyEdit((nodes) => [...nodes, { ...orphan, id: 'bad' }])).toBe(false);
    expect(notices.at(-1)).toBe('Could not save the change: Node parent was removed');
    expect(await workspace.applyEdit((nodes) => [...nodes, { ...root, id: 'x', bookId: 'b2' }])).toBe(false);
  });
});

describe('undo and redo', () => {
  it('walks back and forth over several edits, and an ordinary edit after an undo empties redo', async () => {
    const { workspace, state, root, titles } = await openedBook();
    await workspace.addTopic();
    await workspace.updateNode(state().selectedNodeId!, { title: 'first' });
    const firstStamp = state().nodes.find((n) => n.title === 'first')!.updatedAt;
    await new Promise((resolve) => setTimeout(resolve, 2));
    await workspace.addTopic();
    expect(titles()).toEqual(['Book b1', 'New topic', 'first']);
    expect(state().undoStack).toHaveLength(3);

    await workspace.undoEdit();
    expect(titles()).toEqual(['Book b1', 'first']);
    // The selected topic vanished: the first root takes its place.
    expect(state().selectedNodeId).toBe(root().id);
    await workspace.undoEdit();
    await workspace.undoEdit();
    expect(titles()).toEqual(['Book b1']);
    expect(titles(await listNodes('b1'))).toEqual(['Book b1']);
    expect([state().undoStack.length, state().redoStack.length]).toEqual([0, 3]);
    await workspace.undoEdit();
    expect([state().undoStack.length, state().redoStack.length]).toEqual([0, 3]);

    await workspace.redoEdit();
    await workspace.redoEdit();
    expect(titles(await listNodes('b1'))).toEqual(['Book b1', 'first']);
    // Brought back as a change of its own, stamped anew.
    expect(state().nodes.find((n) => n.title === 'first')!.updatedAt).toBeGreaterThan(firstStamp);

    await workspace.addTopic();
    expect([state().undoStack.length, state().redoStack.length]).toEqual([3, 0]);
  });

  it('leaves cards that another device added or changed after the undone edit', async () => {
    const { workspace, titles } = await openedBook();
    await workspace.addTopic();
    const stored = await listNodes('b1');
    const [root, topic] = [stored.find((n) => n.parentId === null)!, stored.find((n) => n.parentId !== null)!];
    const remote: MapNode = { ...topic, id: 'remote', title: 'from the phone', order: 5 };
    await commitNodeEdit(stored, [{ ...root, note: 'phone note' }, topic, remote]);

    await workspace.undoEdit();
    const after = await listNodes('b1');
    expect(titles(after)).toEqual(['Book b1', 'from the phone']);
    expect(after.find((n) => n.id === root.id)!.note).toBe('phone note');
    expect(titles()).toEqual(['Book b1', 'from the phone']);
  });

  it('runs one step at a time', async () => {
    const { workspace, state, titles } = await openedBook();
    await workspace.addTopic();
    await workspace.addTopic();
    await Promise.all([workspace.undoEdit(), workspace.undoEdit()]);
    expect(titles()).toEqual(['Book b1', 'New topic']);
    expect(state().historyBusy).toBe(false);
  });
});

describe('node commands', () => {
  it('cuts and pastes a card elsewhere, refuses a paste into its own branch, and leaves the main root in place', async () => {
    const { workspace, state, node, notices, events } = await openedBook();
    const root = state().nodes[0]!;
    await workspace.addTopic();
    await workspace.updateNode(state().selectedNodeId!, { title: 'parent' });
    await workspace.addTopic();
    await workspace.updateNode(state().selectedNodeId!, { title: 'child' });
    workspace.selectNode(root.id);
    await workspace.addTopic();
    await workspace.updateNode(state().selectedNodeId!, { title: 'other' });
    notices.length = 0;

    await workspace.handleNodeAction('cut', root);
    expect(state().pasteSource).toBeNull();
    await workspace.handleNodeAction('cut', node('parent'));
    await workspace.handleNodeAction('paste', node('child'));
    await workspace.handleNodeAction('paste', node('other'));
    expect(node('parent').parentId).toBe(node('other').id);
    expect(node('child').parentId).toBe(node('parent').id);
    expect(state().pasteSource).toBeNull();
    expect(notices).toEqual([
      'Node cut. Choose a destination and paste.',
      'You cannot paste a node into itself or its descendants.',
      'Node moved.',
    ]);
    expect(events).toEqual(['node_reorganized']);
  });

  it('copies the main root into its own descendant and keeps the paste source for another copy', async () => {
    const { workspace, state, node, root, titles } = await openedBook();
    await workspace.addTopic();
    await workspace.handleNodeAction('copy', root());
    await workspace.handleNodeAction('paste', node('New topic'));
    expect(titles()).toEqual(['Book b1', 'Book b1', 'New topic', 'New topic']);
    expect(state().pasteSource).not.toBeNull();
    expect(state().nodes.find((n) => n.id === state().selectedNodeId)!.parentId).toBe(node('New topic').id);
  });

  it('deletes a branch, moves the selection and focus off it, and never deletes the main root', async () => {
    const { workspace, state, titles, notices } = await openedBook();
    const root = state().nodes[0]!;
    await workspace.addTopic();
    const branch = state().nodes.find((n) => n.id === state().selectedNodeId)!;
    await workspace.addTopic();
    workspace.focusNode(branch);
    await workspace.handleNodeAction('delete', root);
    await workspace.handleNodeAction('delete', branch);
    expect(titles()).toEqual(['Book b1']);
    expect([state().selectedNodeId, state().focusNodeId]).toEqual([root.id, null]);
    expect(notices.at(-1)).toBe('Node deleted.');
  });

  it('moves a card among its siblings and refuses a move under its own child', async () => {
    const { workspace, state, notices } = await openedBook();
    const root = state().nodes[0]!;
    await workspace.addTopic();
    const first = state().selectedNodeId!;
    workspace.selectNode(root.id);
    await workspace.addTopic();
    await workspace.shiftNode(state().nodes.find((n) => n.id === first)!, 1);
    expect(state().nodes.find((n) => n.id === first)!.order).toBe(1);
    await workspace.moveNode(root.id, first);
    expect(notices.at(-1)).toBe('You cannot move a node into itself or its descendants.');
  });

  it('tags, corrects and notes through the prompts and the note dialog', async () => {
    const { workspace, state, answers, prompts } = await openedBook();
    await workspace.addExcerpt({ quote: 'Old quote', locator: { kind: 'pdf', page: 1, rects: [] }, color: 'yellow' });
    const id = state().selectedNodeId!;
    const current = () => state().nodes.find((n) => n.id === id)!;
    answers.push('one, two，three, ,', '  New quote  ');
    await workspace.handleNodeAction('tag', current());
    await workspace.handleNodeAction('correct', current());
    expect(current()).toMatchObject({ tags: ['one', 'two', 'three'], quote: 'New quote', title: 'New quote' });
    expect(prompts).toEqual([
      ['Tags, separated by commas', ''],
      ['Correct excerpt text', 'Old quote'],
    ]);

    await workspace.handleNodeAction('note', current());
    workspace.setNoteText('  a note  ');
    await workspace.saveNote();
    expect(current().note).toBe('a note');
    expect(state().noteNodeId).toBeNull();
  });

  it('toggles the focus from the action buttons; a title answered after the account changed is dropped', async () => {
    const { workspace, state, root } = await openedBook();
    await workspace.handleNodeAction('focus', root());
    expect(state().focusNodeId).toBe(root().id);
    workspace.focusNode(root());
    expect(state().focusNodeId).toBe(root().id);
    await workspace.handleNodeAction('focus', root());
    expect(state().focusNodeId).toBeNull();

    let answer: (text: string) => void = () => {};
    let user: string | null = null;
    const asked = setUp({ userId: () => user, prompt: () => new Promise((resolve) => (answer = resolve)) });
    await openBookMap(asked.workspace, asked.holder, 'b1');
    const renaming = asked.workspace.editTitle(asked.root());
    // Someone signs in while the question is open.
    user = OWNER;
    answer('ignored');
    await renaming;
    expect((await listNodes('b1')).map((node) => node.title)).toEqual(['Book b1']);
    expect(asked.notices).toEqual([]);
  });

  it('colours a card from the palette and closes it; the style leaves it open', async () => {
    localStorage.clear();
    const { workspace, state } = await openedBook();
    const root = state().nodes[0]!;
    await workspace.handleNodeAction('color', root, { x: 10, y: 20 });
    expect([state().paletteNodeId, state().paletteAnchor]).toEqual([root.id, { x: 10, y: 20 }]);
    await workspace.chooseStyle('underline');
    expect(state().paletteNodeId).toBe(root.id);
    await workspace.chooseColor('orange');
    expect(state().nodes[0]).toMatchObject({ color: 'orange', highlightStyle: 'underline' });
    expect(state().paletteNodeId).toBeNull();
    expect(localStorage.getItem('tervalon.shortcut-colors')).toContain('orange');
  });
});

describe('reading positions', () => {
  it('commits the saves of a book in the order they were made', async () => {
    const { workspace, holder } = await openedBook();
    const actual = vi.mocked(commitPosition).getMockImplementation()!;
    // The first save is the slowest to reach the store.
    vi.mocked(commitPosition).mockImplementationOnce(async (book, owner) => {
      await new Promise((resolve) => setTimeout(resolve, 30));
      await actual(book, owner);
    });
    await Promise.all([workspace.saveReadingPosition('3', 0.1), workspace.saveReadingPosition('4', 0.2)]);
    expect((await getBook('b1'))!.position).toBe('4');
    expect(holder.openBook()).toMatchObject({ position: '4', progress: 0.2 });
  });

  it('ignores a report of the same position without progress, but counts it', async () => {
    const { workspace } = await openedBook();
    await workspace.saveReadingPosition('7', null);
    const calls = vi.mocked(commitPosition).mock.calls.length;
    const counter = workspace.counters.editCounter;
    await workspace.saveReadingPosition('7', null);
    expect(vi.mocked(commitPosition).mock.calls.length).toBe(calls);
    expect(workspace.counters.editCounter).toBe(counter + 1);
  });
});
