// The links between cards, in one layer under them that moves with the view.
// Each link redraws only when its path changes; on a large map only the links
// that cross the view (and a margin around it) are in the page.

import { memo, useMemo, type ReactElement } from 'react';
import { useStore, ViewportPortal, type ReactFlowState } from '@xyflow/react';
import { linePath, linesInView, type EdgeLine, type ViewRect } from './edgeLines';

/** The view is taken in steps of this many screen pixels, and the layer reaches one step past each side. */
const viewStep = 400;

/** The view in steps, as text: the layer is drawn again only when it moves a step or zooms. */
function viewKey(state: ReactFlowState): string {
  const [x, y, zoom] = state.transform;
  return `${Math.floor(-x / viewStep)} ${Math.floor(-y / viewStep)} ${zoom} ${Math.ceil(state.width / viewStep)} ${Math.ceil(state.height / viewStep)}`;
}

function rectOfKey(key: string): ViewRect {
  const [column, row, zoom, columns, rows] = key.split(' ').map(Number) as [number, number, number, number, number];
  return {
    left: ((column - 1) * viewStep) / zoom,
    top: ((row - 1) * viewStep) / zoom,
    right: ((column + columns + 2) * viewStep) / zoom,
    bottom: ((row + rows + 2) * viewStep) / zoom,
  };
}

const EdgePath = memo(function EdgePath({ line }: { line: EdgeLine }): ReactElement {
  return <path className="map-edge" d={linePath(line.from.x, line.from.y, line.to.x, line.to.y)} />;
});

function Paths({ lines }: { lines: readonly EdgeLine[] }): ReactElement {
  return (
    <ViewportPortal>
      <svg className="map-edges" aria-hidden="true">
        {lines.map((line) => (
          <EdgePath key={line.id} line={line} />
        ))}
      </svg>
    </ViewportPortal>
  );
}

function PathsInView({ lines }: { lines: readonly EdgeLine[] }): ReactElement {
  const key = useStore(viewKey);
  const shown = useMemo(() => linesInView(lines, rectOfKey(key)), [lines, key]);
  return <Paths lines={shown} />;
}

/** `inViewOnly`: draw only the links near the view, as the cards are. */
export const MapEdges = memo(function MapEdges({
  lines,
  inViewOnly,
}: {
  lines: readonly EdgeLine[];
  inViewOnly: boolean;
}): ReactElement {
  return inViewOnly ? <PathsInView lines={lines} /> : <Paths lines={lines} />;
});
