// The one road of every map edit: queued on the open book's queue, checked,
// stamped, committed with its change records, then recorded for undo.
import { translate } from '../l10n';
import { commitStampedEdit, type NodeEdit } from '../store/changeLog';
import { maxCardsInMap, MapBoundError } from '../store/mapBounds';
import { saveFailureText } from './saveFailure';
import { writeKeptIfLeft } from './leftEdits';
import { clockNow } from '../store/serverClock';
import { getBook, listNodes, nodeWriteCount } from '../store/storeClient';
import type { MapNode } from '../store/types';
import { recordHistory, resolveEditTarget } from './editHistory';
import { keepShownNodes } from './sameNode';
import { holdsNode } from './tree';
import { stampCheckedEdit } from './editStamp';
import { createEditQueue, type EditQueue } from './editQueue';
import type { HistoryMode, NodeListTransform } from './mapTypes';
import { workspaceKeyOf, type EditFollowUp, type WorkspaceContext } from './workspaceContext';
import type { MapWorkspaceState } from './workspaceStore';

type QueueOwner = Pick<WorkspaceContext, 'workspaceKey' | 'store' | 'env'>;

export type MapEdit = NodeEdit<MapNode>;

/** The edit changed something in the store. */
export const changesStore = (edit: MapEdit): boolean => edit.changed.length > 0 || edit.removed.length > 0;

/** The list a book's map was read as when it was opened, and the book's write count just before that read. */
export interface ReadMap {
  bookId: string;
  nodes: MapNode[];
  count: number;
}

/**
 * The queue of one (book, user) pair. An edit the reader asked for is written
 * whatever comes next: the reader may leave the book (the library, another
 * book, a closed window) while it waits its turn, and it still reads the
 * stored list and writes. Only an edit of another account's library (a
 * sign-in or sign-out meanwhile) or of a book deleted meanwhile is skipped.
 * An edit starts from the list the edit before it wrote, or the list the
 * workspace showed on opening, as long as nothing else has written the
 * book's nodes since (no synchronisation, import or other page) and the
 * workspace still shows that list; else from the store. Starting from the
 * shown list keeps the whole road of an edit, from the click to the store's
 * request, within the click's own task: no later task (a reload) comes
 * between them.
 */
export function createBookEditQueue(
  owner: QueueOwner,
  bookId: string,
  userId: string | null,
  opened: ReadMap | null = null,
): EditQueue<MapEdit> {
  const key = workspaceKeyOf(userId, bookId);
  let written: { nodes: MapNode[]; count: number } | null = opened?.bookId === bookId ? opened : null;
  const shown = () => owner.workspaceKey() === key && owner.env.openBook() !== null;
  return createEditQueue<MapEdit>({
    async read() {
      if (owner.env.userId() !== userId) return null;
      // The workspace must still show that list: opening the book again, or
      // taking a synced copy, reads the store, and so does the next edit.
      const showing = shown();
      const nodes = owner.store.getState().nodes;
      if (showing && written && written.count === nodeWriteCount(bookId) && written.nodes === nodes) return written.nodes;
      written = null;
      if (!(await getBook(bookId))) return null;
      const listed = await listNodes(bookId);
      // The nodes that say what the workspace shows stay the shown objects:
      // the edit and the canvas then tell what changed by identity alone.
      return shown() ? keepShownNodes(owner.store.getState().nodes, listed) : listed;
    },
    async write(_previous, edit) {
      if (owner.env.userId() !== userId) throw new Error(translate('app.898552da8525'));
      written = null;
      const before = nodeWriteCount(bookId);
      await writeKeptIfLeft(bookId, userId, edit, () => commitStampedEdit(edit, userId));
      // Our own write counts twice, at its start and its end; any other write
      // that started or ended meanwhile counts as well.
      const after = nodeWriteCount(bookId);
      if (after === before + 2) written = { nodes: edit.nodes, count: after };
    },
  });
}

export interface EditPath {
  applyEdit(transform: NodeListTransform, mode?: HistoryMode, event?: string, then?: EditFollowUp): Promise<boolean>;
  undoEdit(): Promise<void>;
  redoEdit(): Promise<void>;
  /** Every queued edit, of any book: settles once all are written, fails when the last of one failed. */
  flush(): Promise<unknown>;
  /** Waits, without failing, for the edits queued on `bookId` so far. */
  settled(bookId: string): Promise<void>;
  /** The list the open book's map was read as: its first edit may start from it. */
  opened(map: ReadMap): void;
}

const unchanged: NodeListTransform = (nodes) => nodes;
const ignore = () => undefined;

interface BookQueue {
  bookId: string;
  queue: EditQueue<MapEdit>;
  /** Edits queued and not yet settled: the queue is dropped at none. */
  waiting: number;
}

export function createEditPath(ctx: Omit<WorkspaceContext, 'applyEdit' | 'updateNode' | 'resetWorkspace'>): EditPath {
  const { env, store, counters } = ctx;
  // One queue per (book, user) pair while it has edits to write: a book left
  // and opened again while its edits are written gets the same queue, so no
  // two queues read and write one book's nodes side by side.
  const queues = new Map<string, BookQueue>();
  let openedMap: ReadMap | null = null;

  const queueOf = (bookId: string, userId: string | null): BookQueue => {
    const key = workspaceKeyOf(userId, bookId);
    let entry = queues.get(key);
    if (!entry) {
      const opened = openedMap?.bookId === bookId ? openedMap : null;
      openedMap = null;
      entry = { bookId, queue: createBookEditQueue(ctx, bookId, userId, opened), waiting: 0 };
      queues.set(key, entry);
    }
    return entry;
  };

  const enqueue: EditQueue<MapEdit>['enqueue'] = (...args) => {
    const book = env.openBook();
    if (!book) return Promise.resolve(null);
    const key = workspaceKeyOf(env.userId(), book.id);
    const entry = queueOf(book.id, env.userId());
    entry.waiting += 1;
    const edit = entry.queue.enqueue(...args);
    const done = () => {
      entry.waiting -= 1;
      if (entry.waiting === 0 && queues.get(key) === entry) queues.delete(key);
    };
    edit.then(done, done);
    return edit;
  };

  async function applyEdit(
    transform: NodeListTransform,
    mode: HistoryMode = true,
    event?: string,
    then?: EditFollowUp,
  ): Promise<boolean> {
    const book = env.openBook();
    if (!book) return false;
    counters.editCounter += 1;
    const key = ctx.workspaceKey();
    const userId = env.userId();
    try {
      const result = await enqueue(
        (current) => {
          // An undo or a redo takes its list from the history of the book on
          // show: once that is another book's, or none, it does nothing.
          const target =
            mode === true || ctx.workspaceKey() === key ? resolveEditTarget(store.getState(), mode, current, transform) : current;
          // The same bound as every other door of the map: what is made here can be exported and imported again.
          if (target.length > maxCardsInMap && target.length > current.length) throw new MapBoundError('cards');
          return stampCheckedEdit(current, target, book.id, clockNow(userId));
        },
        undefined,
        // Shown while it is written: the map does not wait on the store. A
        // write that fails takes back what still shows of it.
        ({ previous, next }) => {
          if (ctx.workspaceKey() !== key) return;
          // The history, the list and what follows from the edit (the new
          // card selected, a deleted one no longer) in one update: each update
          // redraws the map, whose cost grows with the whole list.
          const state = store.getState();
          const nodes = next.nodes;
          const patch: Partial<MapWorkspaceState> = {
            ...recordHistory(state, mode, previous, nodes, changesStore(next)),
            nodes,
          };
          const selected = state.selectedNodeId;
          if (mode !== true && selected !== null && !holdsNode(nodes, selected)) {
            patch.selectedNodeId = nodes.find((node: MapNode) => node.parentId === null)?.id ?? null;
          }
          if (then) Object.assign(patch, then(nodes, state));
          store.update(patch);
          return () => {
            const now = store.getState();
            if (ctx.workspaceKey() !== key || now.nodes !== nodes) return;
            const back: Partial<MapWorkspaceState> = {};
            for (const field of Object.keys(patch) as (keyof MapWorkspaceState)[]) {
              if (Object.is(now[field], patch[field])) Object.assign(back, { [field]: state[field] });
            }
            store.update(back);
          };
        },
      );
      if (!result) return false;
      const stillOpen = ctx.workspaceKey() === key;
      if (stillOpen && event && changesStore(result.next)) env.analyticsEvent(event);
      // Written though the reader may have left the book: it still goes to the account.
      ctx.syncBook(book.id);
      return stillOpen;
    } catch (error) {
      env.showNotice(saveFailureText(error));
      return false;
    }
  }

  async function step(mode: 'undo' | 'redo'): Promise<void> {
    const state = store.getState();
    const stack = mode === 'undo' ? state.undoStack : state.redoStack;
    if (state.historyBusy || stack.length === 0) return;
    store.update({ historyBusy: true });
    try {
      await applyEdit(unchanged, mode);
    } finally {
      store.update({ historyBusy: false });
    }
  }

  return {
    applyEdit,
    undoEdit: () => step('undo'),
    redoEdit: () => step('redo'),
    flush: () => Promise.all([...queues.values()].map((entry) => entry.queue.flush())),
    settled: (bookId) =>
      Promise.all(
        [...queues.values()].filter((entry) => entry.bookId === bookId).map((entry) => entry.queue.flush().then(ignore, ignore)),
      ).then(ignore),
    opened(map) {
      openedMap = map;
    },
  };
}
