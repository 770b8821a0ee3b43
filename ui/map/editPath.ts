// The one road of every map edit: queued on the open book's queue, checked,
// stamped, committed with its change records, then recorded for undo.
import { translate } from '../l10n';
import { commitNodeEdit, stampChangedNodes } from '../store/changeLog';
import { clockNow } from '../store/serverClock';
import { getBook, listNodes } from '../store/storeClient';
import type { MapNode } from '../store/types';
import { checkEditTarget } from './editChecks';
import { recordHistory, resolveEditTarget, sameList } from './editHistory';
import { createEditQueue, type EditQueue } from './editQueue';
import type { HistoryMode, NodeListTransform } from './mapTypes';
import { workspaceKeyOf, type WorkspaceContext } from './workspaceContext';
import type { MapWorkspaceState } from './workspaceStore';

type QueueOwner = Pick<WorkspaceContext, 'workspaceKey' | 'store'>;

/** The queue of one (book, user) pair; it stops reading and writing once that pair is no longer open. */
export function createBookEditQueue(owner: QueueOwner, bookId: string, userId: string | null): EditQueue {
  const key = workspaceKeyOf(userId, bookId);
  return createEditQueue({
    async read() {
      if (owner.workspaceKey() !== key || owner.store.getState().currentBook === null) return null;
      if (!(await getBook(bookId))) return null;
      return listNodes(bookId);
    },
    async write(previous, next) {
      if (owner.workspaceKey() !== key) throw new Error(translate('app.898552da8525'));
      await commitNodeEdit(previous, next, userId);
    },
  });
}

export interface EditPath {
  applyEdit(transform: NodeListTransform, mode?: HistoryMode, event?: string): Promise<boolean>;
  undoEdit(): Promise<void>;
  redoEdit(): Promise<void>;
  /** The open book's last queued edit: settles once it is written, fails when it failed. */
  flush(): Promise<unknown>;
}

const unchanged: NodeListTransform = (nodes) => nodes;

export function createEditPath(ctx: Omit<WorkspaceContext, 'applyEdit' | 'updateNode' | 'resetWorkspace'>): EditPath {
  const { env, store, counters } = ctx;
  let queue: { key: string; queue: EditQueue } | null = null;

  const openQueue = (): EditQueue | null => {
    const bookId = store.getState().currentBook?.id;
    if (!bookId) return null;
    const key = ctx.workspaceKey();
    if (queue?.key !== key) queue = { key, queue: createBookEditQueue(ctx, bookId, env.userId()) };
    return queue.queue;
  };

  async function applyEdit(transform: NodeListTransform, mode: HistoryMode = true, event?: string): Promise<boolean> {
    const book = store.getState().currentBook;
    const bookQueue = openQueue();
    if (!book || !bookQueue) return false;
    counters.editCounter += 1;
    const key = ctx.workspaceKey();
    const userId = env.userId();
    try {
      const result = await bookQueue.enqueue(
        (current) => {
          const target = resolveEditTarget(store.getState(), mode, current, transform);
          checkEditTarget(current, target, book.id);
          return stampChangedNodes(current, target, clockNow(userId));
        },
        ({ previous, next }) => {
          if (ctx.workspaceKey() !== key) return;
          const history = recordHistory(store.getState(), mode, previous, next);
          if (history) store.update(history);
        },
      );
      if (!result || ctx.workspaceKey() !== key) return false;
      if (event && !sameList(result.previous, result.next)) env.analyticsEvent(event);
      const patch: Partial<MapWorkspaceState> = { nodes: result.next };
      const selected = store.getState().selectedNodeId;
      if (mode !== true && selected !== null && !result.next.some((node) => node.id === selected)) {
        patch.selectedNodeId = result.next.find((node: MapNode) => node.parentId === null)?.id ?? null;
      }
      store.update(patch);
      ctx.syncBook(book.id);
      return true;
    } catch {
      env.showNotice(translate('app.5f21ab1ec275'));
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
