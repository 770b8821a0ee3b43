import type { ReactElement } from 'react';
import { translate, useLanguage } from '../l10n';
import type { MapNode } from '../store/types';
import type { PasteSource } from './mapTypes';
import { ArrowIcon, BranchIcon } from '../excerpts/NodeActionIcon';
import { NodeDialogFrame } from './NodeDialogFrame';
import { highlightPalette } from '../excerpts/palette';
import { childrenOf } from './tree';
import type { MapWorkspace } from './workspace';

export type NodeMenuCommands = Pick<
  MapWorkspace,
  'editTitle' | 'handleNodeAction' | 'pasteInto' | 'focusNode' | 'shiftNode' | 'deleteNode' | 'updateNode' | 'moveNode'
>;

export interface NodeMenuDialogProps {
  node: MapNode;
  nodes: MapNode[];
  moveTargets: MapNode[];
  mainRootId: string | null;
  pasteSource: PasteSource | null;
  commands: NodeMenuCommands;
  onClose: () => void;
}

interface MenuEntry {
  labelKey: string;
  run: () => unknown;
  disabled?: boolean;
  danger?: boolean;
}

/** The "Organize node" dialog of one card. */
export function NodeMenuDialog(props: NodeMenuDialogProps): ReactElement {
  const { node, nodes, commands, onClose } = props;
  useLanguage();
  const isMainRoot = node.id === props.mainRootId;
  const siblings = node.parentId === null ? [] : childrenOf(nodes, node.parentId);
  const index = siblings.findIndex((sibling) => sibling.id === node.id);

  const entries: MenuEntry[] = [
    { labelKey: 'app.db73958d7573', run: () => commands.editTitle(node) },
    { labelKey: 'app.cdcd9666ff73', run: () => commands.handleNodeAction('tag', node) },
    { labelKey: 'app.63d90d977348', run: () => commands.handleNodeAction('copy', node) },
    { labelKey: 'app.77e66dfc2daf', run: () => commands.pasteInto(node), disabled: props.pasteSource === null },
    { labelKey: 'app.9a5a3aa3eb3b', run: () => commands.focusNode(node) },
    { labelKey: 'app.cb100fb35e7b', run: () => commands.handleNodeAction('note', node) },
  ];
  if (node.quote) entries.push({ labelKey: 'app.026b85bf54c4', run: () => commands.handleNodeAction('correct', node) });
  entries.push(
    { labelKey: 'app.f853a70b1204', run: () => commands.shiftNode(node, -1), disabled: index <= 0 },
    { labelKey: 'app.e75e8b4e5c97', run: () => commands.shiftNode(node, 1), disabled: index === -1 || index === siblings.length - 1 },
  );
  if (!isMainRoot) entries.push({ labelKey: 'app.685e2d0bf82f', run: () => commands.deleteNode(node), danger: true });

  // Every action but a colour closes the dialog before it runs.
  const closeThen = (run: () => unknown) => () => {
    onClose();
    void run();
  };

  return (
    <NodeDialogFrame title={translate('app.0a51180a962a')} node={node} className="node-menu-dialog" onClose={onClose}>
      <div className="node-menu-actions">
        {entries.map((entry) => (
          <button
            key={entry.labelKey}
            type="button"
            className={entry.danger ? 'node-menu-danger' : undefined}
            disabled={entry.disabled}
            onClick={closeThen(entry.run)}
          >
            {translate(entry.labelKey)}
          </button>
        ))}
      </div>
      <h3 className="node-menu-heading">{translate('app.25cea98a0a1b')}</h3>
      <div className="dialog-colors">
        {highlightPalette.map((entry) => {
          const active = node.color === entry.key;
          return (
            <button
              key={entry.key}
              type="button"
              className={active ? 'active' : undefined}
              style={{ background: entry.fill }}
              aria-label={translate('app.809f4615a5ac', { p0: translate(entry.labelKey) })}
              title={translate(entry.labelKey)}
              aria-pressed={active}
              onClick={() => void commands.updateNode(node.id, { color: entry.key })}
            />
          );
        })}
      </div>
      {!isMainRoot && (
        <>
          <h3 className="node-menu-heading">{translate('app.a73c7bff2c9d')}</h3>
          <div className="target-list">
            {props.moveTargets.map((target) => (
              <button
                key={target.id}
                type="button"
                title={target.title}
                onClick={closeThen(() => commands.moveNode(node.id, target.id))}
              >
                <BranchIcon />
                <span className="target-title">{target.title}</span>
                <ArrowIcon />
              </button>
            ))}
          </div>
        </>
      )}
    </NodeDialogFrame>
  );
}
