import { useRef, type ReactElement } from 'react';
import type { NodeAction } from '../../excerpts/excerptTypes';
import { NodeActionIcon } from '../../excerpts/NodeActionIcon';
import { isPaletteKey, type PaletteKey } from '../../excerpts/palette';
import { translate, useLanguage } from '../../l10n';
import type { MapNode, Point } from '../../store/types';
import { useMousePressGuard, useToolbarPlace } from './floatingToolbar';
import type { ToolbarSelection } from './readerTypes';
import { DictionaryButton } from './SelectionToolbar';
import { ShortcutColorButtons } from './ShortcutColorButtons';

export type ExcerptToolbarAction = Extract<NodeAction, 'edit' | 'color' | 'tag' | 'delete'>;

export interface ExcerptToolbarProps {
  selection: ToolbarSelection;
  node: MapNode;
  onColor: (color: PaletteKey) => void;
  onNote: () => void;
  onAction: (action: ExcerptToolbarAction, value?: Point) => void;
  onDictionary: () => void;
  onRepeat: () => void;
}

const actionButtons: { action: NodeAction; name: string; className?: string }[] = [
  { action: 'edit', name: 'app.31f81fc44fd2' },
  { action: 'color', name: 'palette.title' },
  { action: 'tag', name: 'app.cdcd9666ff73' },
  { action: 'note', name: 'app.cb100fb35e7b' },
  { action: 'delete', name: 'app.685e2d0bf82f', className: 'toolbar-danger' },
];

function bottomCentre(element: Element): Point {
  const box = element.getBoundingClientRect();
  return { x: box.left + box.width / 2, y: box.bottom };
}

export function ExcerptToolbar(props: ExcerptToolbarProps): ReactElement {
  const { node, onAction } = props;
  useLanguage();
  const toolbar = useRef<HTMLDivElement>(null);
  const place = useToolbarPlace(toolbar, props.selection.anchor);
  const guard = useMousePressGuard();
  // An imported colour stands for none of the shortcut colours.
  const active = !node.sourceColor && isPaletteKey(node.color) ? node.color : null;
  return (
    <div
      ref={toolbar}
      className="selection-toolbar existing-toolbar"
      role="toolbar"
      aria-label={translate('app.e81331932145')}
      style={place}
      {...guard}
    >
      {actionButtons.map(({ action, name, className }) => (
        <button
          key={action}
          type="button"
          className={className ? `reader-action-icon ${className}` : 'reader-action-icon'}
          aria-label={translate(name)}
          title={translate(name)}
          onClick={(event) => {
            if (action === 'note') props.onNote();
            else if (action === 'color') onAction('color', bottomCentre(event.currentTarget));
            else onAction(action as ExcerptToolbarAction);
          }}
        >
          <NodeActionIcon action={action} />
        </button>
      ))}
      <span className="selection-toolbar-divider" />
      <ShortcutColorButtons
        name={(label) => translate('app.5b780278951c', { p0: label })}
        tooltip
        active={active}
        onColor={props.onColor}
      />
      <span className="selection-toolbar-divider" />
      <button type="button" onClick={props.onRepeat}>
        {translate('app.2e7c58bf490a')}
      </button>
      <DictionaryButton quote={props.selection.quote} onClick={props.onDictionary} />
    </div>
  );
}
