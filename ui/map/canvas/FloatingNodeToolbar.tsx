// The action buttons of the selected card, drawn above the whole page so that
// neither the canvas's clipping nor its zoom shrinks them.

import { useLayoutEffect, useRef, useState, type ReactElement, type SyntheticEvent } from 'react';
import { createPortal } from 'react-dom';
import { useInternalNode, useStore } from '@xyflow/react';
import { translate } from '../../l10n';
import type { MapNode } from '../../store/types';
import type { NodeAction, Point } from '../mapTypes';
import { NodeActionButtons } from '../NodeActionButtons';
import { toolbarPlacement } from './toolbarPlacement';

export interface FloatingNodeToolbarProps {
  cardId: string;
  node: MapNode;
  onAction: (action: NodeAction, node: MapNode, anchor?: Point) => void;
}

/** Presses on the toolbar belong to it, not to the card or the canvas behind it. */
const keep = (event: SyntheticEvent) => event.stopPropagation();

export function FloatingNodeToolbar({ cardId, node, onAction }: FloatingNodeToolbarProps): ReactElement | null {
  const canvas = useStore((state) => state.domNode);
  const internal = useInternalNode(cardId);
  const cardX = internal?.internals.positionAbsolute.x ?? 0;
  const cardY = internal?.internals.positionAbsolute.y ?? 0;
  const cardWidth = internal?.measured.width;
  const cardHeight = internal?.measured.height;
  const [x, y, zoom] = useStore((state) => state.transform);
  const toolbarRef = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  // Rises on every resize or scroll, so the placement below is measured again.
  const [layoutTick, setLayoutTick] = useState(0);

  useLayoutEffect(() => {
    const toolbar = toolbarRef.current;
    if (!canvas || !toolbar) return;
    const bump = () => setLayoutTick((tick) => tick + 1);
    const observer = new ResizeObserver(bump);
    observer.observe(canvas);
    observer.observe(toolbar);
    window.addEventListener('resize', bump);
    window.addEventListener('scroll', bump, true);
    return () => {
      observer.disconnect();
      window.removeEventListener('resize', bump);
      window.removeEventListener('scroll', bump, true);
    };
  }, [canvas]);

  useLayoutEffect(() => {
    const toolbar = toolbarRef.current;
    if (!canvas || !toolbar) return;
    const box = canvas.getBoundingClientRect();
    setPlace(
      toolbarPlacement(
        { left: box.left, top: box.top, width: box.width, height: box.height },
        { x, y, zoom },
        { x: cardX, y: cardY, width: cardWidth, height: cardHeight },
        { width: toolbar.offsetWidth, height: toolbar.offsetHeight },
        { width: window.innerWidth, height: window.innerHeight },
      ),
    );
  }, [canvas, x, y, zoom, cardX, cardY, cardWidth, cardHeight, layoutTick]);

  return createPortal(
    <div
      ref={toolbarRef}
      className="map-node-toolbar"
      role="toolbar"
      aria-label={translate('app.0a51180a962a')}
      style={place ? { left: place.left, top: place.top } : { visibility: 'hidden' }}
      onPointerDown={keep}
      onMouseDown={keep}
      onTouchStart={keep}
      onClick={keep}
      onDoubleClick={keep}
    >
      <NodeActionButtons node={node} onAction={onAction} />
    </div>,
    document.body,
  );
}
