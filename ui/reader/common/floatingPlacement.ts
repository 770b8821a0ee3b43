// Where the floating toolbars and the dictionary panel sit: centred on the
// anchor, below it unless that runs off the bottom of the window, and never
// closer than 8 px to a side.
import type { SelectionAnchor } from './readerTypes';

export interface Viewport {
  width: number;
  height: number;
}

export interface Placement {
  left: number;
  top: number;
  width: number;
}

const margin = 8;

function centredLeft(anchor: SelectionAnchor, width: number, viewport: Viewport): number {
  return Math.max(margin, Math.min(viewport.width - width - margin, anchor.x - width / 2));
}

/** `measured`: the toolbar's rendered width. */
export function floatingToolbarPlacement(anchor: SelectionAnchor, measured: number, viewport: Viewport): Placement {
  const width = Math.min(measured, viewport.width - 2 * margin);
  const top = anchor.bottom + 55 > viewport.height ? Math.max(margin, anchor.y - 50) : anchor.bottom + 10;
  return { left: centredLeft(anchor, width, viewport), top, width };
}

export function dictionaryPanelPlacement(anchor: SelectionAnchor, viewport: Viewport): Placement {
  const width = Math.min(360, viewport.width - 2 * margin);
  const top = anchor.bottom + 260 > viewport.height ? Math.max(margin, anchor.y - 252) : anchor.bottom + 12;
  return { left: centredLeft(anchor, width, viewport), top, width };
}

export function windowViewport(): Viewport {
  return { width: window.innerWidth, height: window.innerHeight };
}
