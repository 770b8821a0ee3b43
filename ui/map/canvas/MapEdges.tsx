// The links between cards, in one layer under them that moves with the view.
// Each link redraws only when its path changes; on a large map only the links
// that cross the view (and a margin around it) are in the page.

import { memo, useMemo, type ReactElement } from 'react';
import { useStore, ViewportPortal } from '@xyflow/react';
import { linePath, linesInView, type EdgeLine } from './edgeLines';
import { areaOfKey, viewKey } from './viewArea';

const EdgePath = memo(function EdgePath({ line }: { line: EdgeLine }): ReactElement {
  return <path className="map-edge" d={linePath(line.fromX, line.fromY, line.toX, line.toY)} />;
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
  const shown = useMemo(() => linesInView(lines, areaOfKey(key)), [lines, key]);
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
