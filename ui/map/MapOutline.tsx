import type { CSSProperties, ReactElement } from 'react';
import { translate, useLanguage } from '../l10n';
import type { MapNode } from '../store/types';
import type { NodeAction, Point } from './mapTypes';
import { NodeActionButtons } from './NodeActionButtons';
import { cardColors } from './palette';
import { childrenIndex, mainRootOf, visibleNodes } from './tree';
import './map.css';

export interface MapOutlineProps {
  nodes: MapNode[];
  selectedId: string | null;
  focusId: string | null;
  onSelect: (node: MapNode) => void;
  onMenu: (node: MapNode) => void;
  onAction: (action: NodeAction, node: MapNode, anchor?: Point) => void;
  onToggle: (node: MapNode) => void;
}

/** Depth of each visible node below the first visible node of its tree. */
function depths(visible: readonly MapNode[]): Map<string, number> {
  const result = new Map<string, number>();
  for (const node of visible) {
    const parentDepth = node.parentId === null ? undefined : result.get(node.parentId);
    result.set(node.id, parentDepth === undefined ? 0 : parentDepth + 1);
  }
  return result;
}

/** The map as an indented list of its cards, one row per visible card. */
export function MapOutline(props: MapOutlineProps): ReactElement {
  const { nodes, selectedId, focusId } = props;
  useLanguage();
  const visible = visibleNodes(nodes, focusId);
  const depth = depths(visible);
  const children = childrenIndex(nodes);
  const mainRootId = mainRootOf(nodes)?.id;

  return (
    <ul className="map-outline">
      {visible.map((node) => {
        const rootCard = node.id === mainRootId || node.id === focusId;
        const colours = cardColors(node, rootCard);
        const childCount = children.get(node.id)?.length ?? 0;
        const selected = node.id === selectedId;
        const style = {
          '--outline-depth': depth.get(node.id) ?? 0,
          '--card-fill': colours.fill,
          '--card-strong': colours.strong,
        } as CSSProperties;
        let className = 'map-outline-card';
        if (rootCard) className += ' is-root';
        if (selected) className += ' is-selected';
        return (
          <li key={node.id} className={className} style={style}>
            <div className="map-outline-row">
              {childCount > 0 ? (
                <button
                  type="button"
                  className="map-outline-toggle"
                  aria-expanded={!node.collapsed}
                  aria-label={translate(node.collapsed ? 'app.fca60f00dac0' : 'app.c06128a7ad35', { p0: node.title, p1: childCount })}
                  title={translate(node.collapsed ? 'app.0f2a9dd5d027' : 'app.f731dcdc7274')}
                  onClick={() => props.onToggle(node)}
                >
                  {node.collapsed ? '+' : '−'}
                </button>
              ) : (
                <span className="map-outline-toggle" aria-hidden="true" />
              )}
              <button
                type="button"
                className="map-outline-title"
                aria-pressed={selected}
                onClick={() => props.onSelect(node)}
                onDoubleClick={() => props.onMenu(node)}
              >
                <span className="map-outline-swatch" aria-hidden="true" />
                <span className="map-outline-text">{node.title}</span>
                {(node.tags ?? []).map((tag) => (
                  <span key={tag} className="map-outline-tag">
                    #{tag}
                  </span>
                ))}
              </button>
              <button
                type="button"
                className="map-outline-menu"
                aria-label={translate('app.8865ac1c54fe', { p0: node.title })}
                onClick={() => props.onMenu(node)}
              >
                ···
              </button>
            </div>
            {node.note && <p className="map-outline-note">{node.note}</p>}
            {selected && (
              <div className="map-outline-actions" role="toolbar" aria-label={translate('app.0a51180a962a')}>
                <NodeActionButtons node={node} onAction={props.onAction} />
              </div>
            )}
          </li>
        );
      })}
    </ul>
  );
}
