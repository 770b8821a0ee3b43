// The workspace's answer to every node action, from the floating toolbar,
// the readers' excerpt toolbar and the node menu alike.
import { translate } from '../l10n';
import type { MapNode } from '../store/types';
import type { MapCommands } from './mapCommands';
import type { NodeAction, Point } from './mapTypes';
import { parseTags, tagsText } from './tags';
import { correctedTitle } from './titles';
import type { WorkspaceContext } from './workspaceContext';

function asPoint(value: unknown): Point | null {
  if (typeof value !== 'object' || value === null) return null;
  const { x, y } = value as { x?: unknown; y?: unknown };
  return typeof x === 'number' && typeof y === 'number' && Number.isFinite(x) && Number.isFinite(y) ? { x, y } : null;
}

export type HandleNodeAction = (action: NodeAction, node: MapNode, value?: unknown) => Promise<void>;

export function createNodeActionHandler(ctx: WorkspaceContext, commands: MapCommands): HandleNodeAction {
  const { env, store } = ctx;

  /** Asks, then hands over the answer only while the same book of the same account is open. */
  const ask = async (messageKey: string, initial: string): Promise<string | null> => {
    const key = ctx.workspaceKey();
    const answer = await env.promptText(translate(messageKey), initial);
    return answer !== null && ctx.workspaceKey() === key ? answer : null;
  };

  return async (action, node, value) => {
    store.update({ selectedNodeId: node.id });
    switch (action) {
      case 'edit':
        return commands.editTitle(node);
      case 'color':
        store.update({ paletteNodeId: node.id, paletteAnchor: asPoint(value) });
        return;
      case 'tag': {
        const answer = await ask('app.1fd96725a933', tagsText(node.tags));
        if (answer !== null) await commands.updateNode(node.id, { tags: parseTags(answer) });
        return;
      }
      case 'copy':
      case 'cut':
        commands.markForPaste(node, action === 'cut');
        return;
      case 'paste':
        return commands.pasteInto(node);
      case 'delete':
        return commands.deleteNode(node);
      case 'focus':
        store.update({ focusNodeId: store.getState().focusNodeId === node.id ? null : node.id });
        return;
      case 'correct': {
        if (!node.quote) return;
        const answer = (await ask('app.2f9e05d4376e', node.quote))?.trim();
        if (!answer || answer === node.quote) return;
        await commands.updateNode(node.id, { quote: answer, title: correctedTitle(node.title, node.quote, answer) });
        return;
      }
      case 'note':
        store.update({ noteNodeId: node.id, noteText: node.note ?? '' });
        return;
    }
  };
}
