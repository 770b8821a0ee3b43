// The part of the map around the view that a large map keeps in the page. The
// view is taken in steps of screen pixels, so that panning changes the part
// only when it crosses a step, and the part reaches one step past each side:
// whatever moves into view within a step is there already.

import type { ReactFlowState } from '@xyflow/react';
import type { ViewRect } from './edgeLines';

const viewStep = 400;

/** The view in steps, as text: it changes when the view moves a step, zooms or resizes. */
export function viewKey(state: Pick<ReactFlowState, 'transform' | 'width' | 'height'>): string {
  const [x, y, zoom] = state.transform;
  return `${Math.floor(-x / viewStep)} ${Math.floor(-y / viewStep)} ${zoom} ${Math.ceil(state.width / viewStep)} ${Math.ceil(state.height / viewStep)}`;
}

/** The part of the map, in map coordinates, that a view key stands for. */
export function areaOfKey(key: string): ViewRect {
  const [column, row, zoom, columns, rows] = key.split(' ').map(Number) as [number, number, number, number, number];
  return {
    left: ((column - 1) * viewStep) / zoom,
    top: ((row - 1) * viewStep) / zoom,
    right: ((column + columns + 2) * viewStep) / zoom,
    bottom: ((row + rows + 2) * viewStep) / zoom,
  };
}
