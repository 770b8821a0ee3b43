// The node actions in the order their buttons show them.
import type { MapNode } from '../store/types';
import type { NodeAction } from './mapTypes';

export interface NodeActionEntry {
  action: NodeAction;
  labelKey: string;
  /** Text buttons show this text in place of an icon. */
  textKey?: string;
}

export const nodeActionTable: readonly NodeActionEntry[] = [
  { action: 'edit', labelKey: 'app.b62cac425533' },
  { action: 'color', labelKey: 'palette.title' },
  { action: 'tag', labelKey: 'app.cdcd9666ff73' },
  { action: 'note', labelKey: 'app.cb100fb35e7b' },
  { action: 'cut', labelKey: 'app.362fc502bc6b' },
  { action: 'copy', labelKey: 'app.f352dbc5b84e' },
  { action: 'paste', labelKey: 'app.77e66dfc2daf' },
  { action: 'delete', labelKey: 'app.685e2d0bf82f' },
  { action: 'correct', labelKey: 'app.026b85bf54c4', textKey: 'app.bf73d1a0a939' },
  { action: 'focus', labelKey: 'app.9a5a3aa3eb3b', textKey: 'app.ed19bd5e2620' },
];

/** The actions offered for a node: Correct only where there is a quote to correct. */
export function nodeActionsFor(node: Pick<MapNode, 'quote'>): NodeActionEntry[] {
  return nodeActionTable.filter((entry) => entry.action !== 'correct' || Boolean(node.quote));
}
