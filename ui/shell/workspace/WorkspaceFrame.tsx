import { useEffect, useState, type CSSProperties, type ReactElement, type RefObject } from 'react';
import { translate } from '../../l10n';
import type { ReadingSource } from '../../documents/readingSource';
import type { Book, MapNode } from '../../store/types';
import { Icon, type IconName } from '../Icon';
import { useWideViewport } from '../../host/platform';
import { drawAllUpTo, MapCanvas } from '../../map/canvas/MapCanvas';
import { ReaderView } from '../../reader/ReaderView';
import type { ReaderJump } from '../../map/mapTypes';
import type { WorkspaceCommands } from './workspaceCommands';
import { dividerClassOf, dividerEdgeBand, layoutOf, splitFromKey, splitFromPointer, splitStep } from './split';
import '../../dialogs/buttons.css';
import './workspaceFrame.css';

export type MobileTab = 'reader' | 'map';

export interface WorkspaceFrameProps {
  workspaceRef: RefObject<HTMLElement | null>;
  /** The open book, as the session holds it. */
  book: Book;
  /** Where the reader reads the book from. */
  source: ReadingSource;
  openRequest: { id: string; started: number } | null;
  nodes: MapNode[];
  selectedNodeId: string | null;
  focusNodeId: string | null;
  readerJump: ReaderJump | null;
  mapWidth: number;
  mobileTab: MobileTab;
  canUndo: boolean;
  canRedo: boolean;
  commands: WorkspaceCommands;
  setMapWidth: (width: number) => void;
  setMobileTab: (tab: MobileTab) => void;
  onSelect: (node: MapNode) => void;
  onMenu: (node: MapNode) => void;
  onLeaveFocus: () => void;
  onClose: () => void;
}

function ToolbarButton(props: {
  icon: IconName;
  label: string;
  tooltip?: string;
  disabled?: boolean;
  onClick: () => void;
}): ReactElement {
  return (
    <button
      type="button"
      className="icon-button"
      aria-label={props.label}
      title={props.tooltip ?? props.label}
      disabled={props.disabled}
      onClick={props.onClick}
    >
      <Icon name={props.icon} size={22} />
    </button>
  );
}

/**
 * Whether a map of `cardCount` cards is on the canvas yet. A large map shows
 * no card in its first frames anyway (its drawing is prepared in tasks of its
 * own), so its canvas comes in a task after the reading screen's first
 * frame: the two built and painted at once stalled the page for about
 * 100 ms as a book of a thousand excerpts opened.
 */
function useMapMounted(cardCount: number): boolean {
  const [mounted, setMounted] = useState(() => cardCount <= drawAllUpTo);
  useEffect(() => {
    if (mounted) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => setMounted(true), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [mounted]);
  return mounted;
}

export function WorkspaceFrame(props: WorkspaceFrameProps): ReactElement {
  const { workspaceRef, book, nodes, mapWidth, mobileTab, commands, setMapWidth } = props;
  const wide = useWideViewport();
  const mapMounted = useMapMounted(nodes.length);
  const layout = layoutOf(mapWidth);
  const homeLabel = translate('app.5ff221f046f0');
  const homeTooltip = translate('app.a51ce8191584');

  const dragDivider = (clientX: number) => {
    const element = workspaceRef.current;
    if (!element) return;
    const box = element.getBoundingClientRect();
    setMapWidth(splitFromPointer(clientX, box.left, box.width, dividerEdgeBand));
  };

  const chooseTab = (tab: MobileTab) => {
    setMapWidth(40);
    props.setMobileTab(tab);
  };

  const tab = (name: MobileTab, icon: 'branch' | 'book', labelKey: string) => (
    <button
      type="button"
      role="tab"
      aria-selected={mobileTab === name}
      className={mobileTab === name ? 'active' : undefined}
      onClick={() => chooseTab(name)}
    >
      <Icon name={icon} size={18} />
      {translate(labelKey)}
    </button>
  );

  const openedAt = props.openRequest && props.openRequest.id === book.id ? props.openRequest.started : null;

  const dividerClass = dividerClassOf(mapWidth);

  return (
    <main
      ref={workspaceRef}
      className={`workspace workspace-${layout}`}
      style={{ '--map-width': `${mapWidth}%` } as CSSProperties}
    >
      <div className="mobile-tabs" role="tablist" aria-label={translate('app.6888daf93311')}>
        {tab('map', 'branch', 'app.da8a2e3d0d82')}
        {tab('reader', 'book', 'app.ce9b12499c47')}
      </div>
      <section
        className={mobileTab === 'map' ? 'map-panel mobile-active' : 'map-panel'}
        aria-label={translate('app.c59fdacd6a72')}
        aria-hidden={mapWidth === 0 || undefined}
        inert={mapWidth === 0}
      >
        <div className="map-floating-toolbar" role="toolbar" aria-label={translate('app.c59fdacd6a72')}>
          <ToolbarButton icon="back" label={homeLabel} tooltip={homeTooltip} onClick={props.onClose} />
          <ToolbarButton
            icon="undo"
            label={translate('app.926a50b98ece')}
            disabled={!props.canUndo}
            onClick={() => void commands.undoEdit()}
          />
          <ToolbarButton
            icon="redo"
            label={translate('app.03717b6f1070')}
            disabled={!props.canRedo}
            onClick={() => void commands.redoEdit()}
          />
          {props.focusNodeId && (
            <button type="button" className="tree-layout-button" onClick={props.onLeaveFocus}>
              {translate('app.9d7acd0084f4')}
            </button>
          )}
          <ToolbarButton icon="plus" label={translate('app.da05253ff03f')} onClick={() => void commands.addTopic()} />
        </div>
        <div className="map-canvas">
          {mapMounted && (
            <MapCanvas
              nodes={nodes}
              active={wide ? mapWidth > 0 : mobileTab === 'map'}
              selectedId={props.selectedNodeId}
              focusId={props.focusNodeId}
              onSelect={props.onSelect}
              onMenu={props.onMenu}
              onAction={(action, node, value) => void commands.handleNodeAction(action, node, value)}
              onToggle={(node) => void commands.updateNode(node.id, { collapsed: !node.collapsed })}
              onDrop={(nodeId, position, targetId) => void commands.dropNode(nodeId, position, targetId)}
              onDetach={(nodeId) => void commands.detachNode(nodeId)}
              heightMemory={commands.cardHeights}
            />
          )}
        </div>
        <div className="map-footer">
          <span className="footer-dot" />
          {translate('app.a866aa8f3b0a')}
        </div>
      </section>
      <div
        className={dividerClass}
        role="separator"
        aria-orientation="vertical"
        aria-label={translate('app.bba73c90deab')}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={mapWidth}
        tabIndex={0}
        onPointerDown={(event) => {
          if ((event.target as Element).closest('button')) return;
          event.preventDefault();
          event.currentTarget.focus();
          event.currentTarget.setPointerCapture?.(event.pointerId);
          dragDivider(event.clientX);
        }}
        onPointerMove={(event) => {
          if (event.currentTarget.hasPointerCapture?.(event.pointerId)) dragDivider(event.clientX);
        }}
        onPointerUp={(event) => {
          if (!event.currentTarget.hasPointerCapture?.(event.pointerId)) return;
          dragDivider(event.clientX);
          event.currentTarget.releasePointerCapture(event.pointerId);
        }}
        onKeyDown={(event) => {
          const width = splitFromKey(event.key);
          if (width === null) return;
          event.preventDefault();
          event.stopPropagation();
          setMapWidth(width);
        }}
      >
        <div
          className={mapWidth > 0 && mapWidth < 100 ? 'split-handle is-drag-grip' : 'split-handle'}
          aria-label={translate('app.bdd3d1e5dbfe')}
        >
          {mapWidth === 100 && (
            <button
              type="button"
              aria-label={translate('app.918c68b9027b')}
              title={translate('app.918c68b9027b')}
              onClick={() => setMapWidth(splitStep(100, -1))}
            >
              ‹
            </button>
          )}
          {mapWidth > 0 && mapWidth < 100 && (
            <span className="split-drag-target" aria-hidden="true">
              ⋮
            </span>
          )}
          {mapWidth === 0 && (
            <button
              type="button"
              aria-label={translate('app.aa18b0139629')}
              title={translate('app.aa18b0139629')}
              onClick={() => setMapWidth(splitStep(0, 1))}
            >
              ›
            </button>
          )}
        </div>
      </div>
      {mapWidth === 0 && (
        <button
          type="button"
          className="reader-home-button icon-button"
          aria-label={homeLabel}
          title={homeTooltip}
          onClick={props.onClose}
        >
          <Icon name="back" size={22} />
        </button>
      )}
      <section
        className={mobileTab === 'reader' ? 'reader-panel mobile-active' : 'reader-panel'}
        aria-label={translate('app.094a4cc6a420')}
        aria-hidden={mapWidth === 100 || undefined}
        inert={mapWidth === 100}
      >
        <ReaderView
          key={book.id}
          book={book}
          source={props.source}
          openedAt={openedAt}
          nodes={nodes}
          jump={props.readerJump}
          onQuote={(draft) => void commands.addExcerpt(draft)}
          onUpdateNote={(nodeId, title, note) => void commands.updateNode(nodeId, { title, note })}
          onUpdateNode={(nodeId, fields) => void commands.updateNode(nodeId, fields)}
          onNodeAction={(action, node, value) => void commands.handleNodeAction(action, node, value)}
          onPosition={(position, progress) => void commands.saveReadingPosition(position, progress)}
        />
      </section>
    </main>
  );
}
