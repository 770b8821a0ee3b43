// The map commands: each is one edit of the open book, refused up front where
// the workspace's own list already shows it cannot be done. An edit does not
// lay the map out again: a card's layout position is never stored and the
// canvas lays the map out itself, while a new place for every card below the
// change would make each of them a changed card to compare, stamp and redraw.
import { translate } from '../l10n';
import type { MapNode } from '../store/types';
import { layoutTree } from './layout';
import type { ExcerptDraft, Point } from './mapTypes';
import { canMoveUnder, mainRootOf, nextOrder, subtreeIds, visibleNodes } from './tree';
import {
  detachNode as detachInTree,
  dropReorder,
  insertExcerpt,
  moveSibling,
  moveUnder,
  pasteCopy,
  removeSubtree,
  updateFields,
} from './treeEdits';
import type { WorkspaceContext } from './workspaceContext';

export interface MapCommands {
  addTopic(): Promise<void>;
  addExcerpt(draft: ExcerptDraft): Promise<void>;
  updateNode(nodeId: string, fields: Partial<MapNode>): Promise<boolean>;
  editTitle(node: MapNode): Promise<void>;
  markForPaste(node: MapNode, cut: boolean): void;
  pasteInto(target: MapNode): Promise<void>;
  deleteNode(node: MapNode): Promise<void>;
  moveNode(nodeId: string, targetId: string): Promise<void>;
  dropNode(nodeId: string, position: Point, targetId: string | null): Promise<void>;
  shiftNode(node: MapNode, delta: -1 | 1): Promise<void>;
  detachNode(nodeId: string): Promise<void>;
  toggleNode(node: MapNode): Promise<void>;
}

const reorganized = 'node_reorganized';
const selectAfter = (id: string) => () => ({ selectedNodeId: id });

export function createMapCommands(ctx: WorkspaceContext): MapCommands {
  const { env, store } = ctx;
  const notice = (key: string) => env.showNotice(translate(key));
  const isMainRoot = (node: MapNode) => mainRootOf(store.getState().nodes)?.id === node.id;

  const updateNode = (nodeId: string, fields: Partial<MapNode>) =>
    ctx.applyEdit((current) => updateFields(current, nodeId, fields));

  const moveNode = async (nodeId: string, targetId: string) => {
    if (!canMoveUnder(store.getState().nodes, nodeId, targetId)) {
      notice('app.615328c8d3f4');
      return;
    }
    store.update({ menuNodeId: null });
    const written = await ctx.applyEdit(
      (current) => (canMoveUnder(current, nodeId, targetId) ? moveUnder(current, nodeId, targetId) : current),
      true,
      reorganized,
    );
    if (written) notice('app.3113bab6edb6');
  };

  return {
    async addTopic() {
      const { nodes, selectedNodeId } = store.getState();
      const book = env.openBook();
      const mainRoot = mainRootOf(nodes);
      if (!book || !mainRoot) return;
      const parentId = selectedNodeId !== null && nodes.some((node) => node.id === selectedNodeId) ? selectedNodeId : mainRoot.id;
      const id = crypto.randomUUID();
      const now = Date.now();
      const title = translate('app.ee2882674529');
      const written = await ctx.applyEdit((current) => {
        // After the last sibling rather than at the sibling count, which a deletion can make ambiguous.
        const order = nextOrder(current.filter((node) => node.parentId === parentId));
        return [...current, { id, bookId: book.id, parentId, order, title, createdAt: now, updatedAt: now }];
      }, true, undefined, selectAfter(id));
      if (!written) return;
      notice('app.4952c370a22e');
    },

    async addExcerpt(draft) {
      const { selectedNodeId } = store.getState();
      const book = env.openBook();
      if (!book) return;
      const id = crypto.randomUUID();
      const now = Date.now();
      const written = await ctx.applyEdit((current) => {
        const next = insertExcerpt(current, book.id, selectedNodeId, draft, id, now);
        // Only the new card is placed, so the cards already shown stay where they are.
        const position = layoutTree(visibleNodes(next), { x: 0, y: 0 }).get(id);
        return position ? next.map((node) => (node.id === id ? { ...node, position } : node)) : next;
      }, true, undefined, selectAfter(id));
      if (!written) return;
      env.analyticsEvent('excerpt_created');
    },

    updateNode,

    async editTitle(node) {
      const key = ctx.workspaceKey();
      const answer = await env.promptText(translate('app.ab830b679c5d'), node.title);
      if (answer === null || ctx.workspaceKey() !== key) return;
      const title = answer.trim();
      if (title === '' || title === node.title) return;
      await updateNode(node.id, { title });
    },

    markForPaste(node, cut) {
      if (cut && isMainRoot(node)) return;
      store.update({ pasteSource: { sourceId: node.id, cut } });
      notice(cut ? 'app.c7134e643675' : 'app.e9eeb8bbf7ae');
    },

    async pasteInto(target) {
      const source = store.getState().pasteSource;
      if (!source) return;
      if (source.cut) {
        if (!canMoveUnder(store.getState().nodes, source.sourceId, target.id)) {
          notice('app.79f98cb0effb');
          return;
        }
        store.update({ pasteSource: null });
        await moveNode(source.sourceId, target.id);
        return;
      }
      const pasted: { rootId: string | null } = { rootId: null };
      const written = await ctx.applyEdit((current) => {
        const copy = pasteCopy(current, source.sourceId, target.id);
        pasted.rootId = copy?.rootId ?? null;
        return copy ? copy.nodes : current;
      }, true, undefined, () => (pasted.rootId === null ? {} : { selectedNodeId: pasted.rootId }));
      if (!written || pasted.rootId === null) return;
      notice('app.6f766d260764');
    },

    async deleteNode(node) {
      if (isMainRoot(node)) return;
      // The branch's ids only when a card other than the one deleted is
      // selected or in focus: a walk of a large map otherwise for nothing.
      const shown = store.getState().nodes;
      let branch: Set<string> | null = null;
      const removed = { has: (id: string) => id === node.id || (branch ??= new Set(subtreeIds(shown, node.id))).has(id) };
      const written = await ctx.applyEdit(
        (current) => removeSubtree(current, node.id),
        true,
        undefined,
        (next, state) => {
          const patch: { selectedNodeId?: string | null; focusNodeId?: null } = {};
          if (state.selectedNodeId !== null && removed.has(state.selectedNodeId)) {
            patch.selectedNodeId = mainRootOf(next)?.id ?? null;
          }
          if (state.focusNodeId !== null && removed.has(state.focusNodeId)) patch.focusNodeId = null;
          return patch;
        },
      );
      if (!written) return;
      notice('app.73af9ed40e03');
    },

    moveNode,

    async dropNode(nodeId, position, targetId) {
      if (targetId !== null) {
        await moveNode(nodeId, targetId);
        return;
      }
      const { nodes, focusNodeId } = store.getState();
      const node = nodes.find((candidate) => candidate.id === nodeId);
      if (!node || node.parentId === null) return;
      await ctx.applyEdit((current) => dropReorder(current, nodeId, position.y, focusNodeId), true, reorganized);
    },

    async shiftNode(node, delta) {
      if (node.parentId === null) return;
      await ctx.applyEdit((current) => moveSibling(current, node.id, delta), true, reorganized);
    },

    async detachNode(nodeId) {
      await ctx.applyEdit((current) => detachInTree(current, nodeId), true, reorganized);
    },

    async toggleNode(node) {
      await updateNode(node.id, { collapsed: !node.collapsed });
    },
  };
}
