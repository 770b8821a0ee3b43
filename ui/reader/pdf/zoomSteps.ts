// The PDF reader's zoom: bounds, and the steps of its buttons and keys.

export const zoomBounds = { min: 0.1, max: 10 } as const;

const step = 0.05;

function hundredths(value: number): number {
  return Math.round(value * 100) / 100;
}

export function clampZoom(value: number): number {
  return Math.max(zoomBounds.min, Math.min(zoomBounds.max, value));
}

export function zoomIn(zoom: number): number {
  return Math.min(zoomBounds.max, hundredths(zoom + step));
}

export function zoomOut(zoom: number): number {
  return Math.max(zoomBounds.min, hundredths(zoom - step));
}

/** The zoom a finished two-finger pinch settles on, rounded like a button step. */
export function pinchZoom(startZoom: number, preview: number): number {
  return clampZoom(hundredths(startZoom * preview));
}
