import type { MouseEvent, ReactElement } from 'react';
import { translate, useLanguage } from '../l10n';
import type { MapNode } from '../store/types';
import type { NodeAction, Point } from './mapTypes';
import { NodeActionIcon } from '../excerpts/NodeActionIcon';
import { nodeActionsFor } from './nodeActionTable';

export interface NodeActionButtonsProps {
  node: MapNode;
  onAction: (action: NodeAction, node: MapNode, anchor: Point) => void;
}

/** One button per action; a dialog an action opens is placed at the button's right edge. */
export function NodeActionButtons({ node, onAction }: NodeActionButtonsProps): ReactElement {
  useLanguage();
  const press = (action: NodeAction) => (event: MouseEvent<HTMLButtonElement>) => {
    event.stopPropagation();
    const box = event.currentTarget.getBoundingClientRect();
    onAction(action, node, { x: box.right, y: box.top + box.height / 2 });
  };
  return (
    <>
      {nodeActionsFor(node).map(({ action, labelKey, textKey }) => {
        const label = translate(labelKey);
        return (
          <button
            key={action}
            type="button"
            className={textKey ? 'map-action-text' : 'map-action-icon'}
            aria-label={label}
            title={label}
            onClick={press(action)}
          >
            {textKey ? translate(textKey) : <NodeActionIcon action={action} />}
          </button>
        );
      })}
    </>
  );
}
