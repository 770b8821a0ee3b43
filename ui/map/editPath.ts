// The one road of every map edit: queued on the open book's queue, checked,
// stamped, committed with its change records, then recorded for undo.
import { translate } from '../l10n';
import { commitStampedEdit, type NodeEdit } from '../store/changeLog';
import { maxCardsInMap, MapBoundError } from '../store/mapBounds';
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

/**
 * The queue of one (book, user) pair; it stops reading and writing once that
 * pair is no longer open. An edit starts from the list the edit before it
 * wrote as long as nothing else has written the book's nodes since (no
 * synchronisation, import or other page) and the workspace shows that list;
 * else from the store.
 */
export function createBookEditQueue(owner: QueueOwner, bookId: string, userId: string | null): EditQueue<MapEdit> {
  const key = workspaceKeyOf(userId, bookId);
  let written: { nodes: MapNode[]; count: number } | null = null;
  return createEditQueue<MapEdit>({
    async read() {
      if (owner.workspaceKey() !== key || owner.env.openBook() === null) return null;
      // The workspace must still show that list: opening the book again, or
      // taking a synced copy, reads the store, and so does the next edit.
      const shown = owner.store.getState().nodes;
      if (written && written.count === nodeWriteCount(bookId) && written.nodes === shown) return written.nodes;
      written = null;
      if (!(await getBook(bookId))) return null;
      const listed = await listNodes(bookId);
      // The nodes that say what the workspace shows stay the shown objects:
      // the edit and the canvas then tell what changed by identity alone.
      return keepShownNodes(owner.store.getState().nodes, listed);
    },
    async write(_previous, edit) {
      if (owner.workspaceKey() !== key) throw new Error(translate('app.898552da8525'));
      written = null;
      const before = nodeWriteCount(bookId);
      await commitStampedEdit(edit, userId);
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
  /** The open book's last queued edit: settles once it is written, fails when it failed. */
  flush(): Promise<unknown>;
}

const unchanged: NodeListTransform = (nodes) => nodes;

export function createEditPath(ctx: Omit<WorkspaceContext, 'applyEdit' | 'updateNode' | 'resetWorkspace'>): EditPath {
  const { env, store, counters } = ctx;
  let queue: { key: string; queue: EditQueue<MapEdit> } | null = null;

  const openQueue = (): EditQueue<MapEdit> | null => {
    const bookId = env.openBook()?.id;
    if (!bookId) return null;
    const key = ctx.workspaceKey();
    if (queue?.key !== key) queue = { key, queue: createBookEditQueue(ctx, bookId, env.userId()) };
    return queue.queue;
  };

  async function applyEdit(
    transform: NodeListTransform,
    mode: HistoryMode = true,
    event?: string,
    then?: EditFollowUp,
  ): Promise<boolean> {
    const book = env.openBook();
    const bookQueue = openQueue();
    if (!book || !bookQueue) return false;
    counters.editCounter += 1;
    const key = ctx.workspaceKey();
    const userId = env.userId();
    try {
      const result = await bookQueue.enqueue(
        (current) => {
          const target = resolveEditTarget(store.getState(), mode, current, transform);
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
      if (!result || ctx.workspaceKey() !== key) return false;
      if (event && changesStore(result.next)) env.analyticsEvent(event);
      ctx.syncBook(book.id);
      return true;
    } catch (error) {
      env.showNotice(error instanceof MapBoundError ? error.message : translate('app.5f21ab1ec275'));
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
    flush: () => openQueue()?.flush() ?? Promise.resolve(),
  };
}
