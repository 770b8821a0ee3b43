// The links between cards, in one layer under them that moves with the view.
// Each link redraws only when its path changes; on a large map the canvas
// hands over only the links that cross the view (and a margin around it).

import { memo, type ReactElement } from 'react';
import { ViewportPortal } from '@xyflow/react';
import { linePath, type EdgeLine } from './edgeLines';

const EdgePath = memo(function EdgePath({ line }: { line: EdgeLine }): ReactElement {
  return <path className="map-edge" d={linePath(line.fromX, line.fromY, line.toX, line.toY)} />;
});

export const MapEdges = memo(function MapEdges({ lines }: { lines: readonly EdgeLine[] }): ReactElement {
  return (
    <ViewportPortal>
      <svg className="map-edges" aria-hidden="true">
        {lines.map((line) => (
          <EdgePath key={line.id} line={line} />
        ))}
      </svg>
    </ViewportPortal>
  );
});
