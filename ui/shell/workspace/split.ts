// The map panel's share of the workspace, in whole percent.

export const defaultMapWidth = 40;
export const dividerEdgeBand = 44;

function clampPercent(value: number): number {
  return Math.min(100, Math.max(0, value));
}

export function splitFromPointer(x: number, left: number, width: number, edge: number): number {
  if (width <= 0) return defaultMapWidth;
  const offset = x - left;
  if (offset <= edge) return 0;
  if (offset >= width - edge) return 100;
  return clampPercent(Math.floor((offset / width) * 100 + 0.5));
}

export function splitStep(value: number, direction: 1 | -1): number {
  if ((value === 0 && direction === 1) || (value === 100 && direction === -1)) return defaultMapWidth;
  return clampPercent(value + 5 * direction);
}

export function splitFromKey(key: string): number | null {
  if (key === 'Home') return 0;
  if (key === 'End') return 100;
  return null;
}

export type WorkspaceLayout = 'reader' | 'split' | 'map';

export function layoutOf(mapWidth: number): WorkspaceLayout {
  if (mapWidth === 0) return 'reader';
  if (mapWidth === 100) return 'map';
  return 'split';
}

/** The divider's classes: it sits against the edge the map or the reader was pushed to. */
export function dividerClassOf(mapWidth: number): string {
  if (mapWidth === 0) return 'workspace-divider at-left';
  if (mapWidth === 100) return 'workspace-divider at-right';
  return 'workspace-divider';
}
