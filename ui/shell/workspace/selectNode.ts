import type { MapNode } from '../../store/types';
import type { ReaderJump } from '../../map/mapTypes';
import type { MobileTab } from './WorkspaceFrame';
import { defaultMapWidth } from './split';

export interface SelectionChange {
  selectedNodeId: string;
  /** Present only for an excerpt: the reader is brought to it. */
  jump?: { mapWidth: number; readerJump: ReaderJump; mobileTab: MobileTab };
}

/** Selecting a card; an excerpt card also makes the reading view show its place. */
export function selectNode(node: MapNode, mapWidth: number, now: number): SelectionChange {
  if (!node.locator) return { selectedNodeId: node.id };
  return {
    selectedNodeId: node.id,
    jump: {
      mapWidth: mapWidth === 0 || mapWidth === 100 ? defaultMapWidth : mapWidth,
      readerJump: { locator: node.locator, nonce: now },
      mobileTab: 'reader',
    },
  };
}
