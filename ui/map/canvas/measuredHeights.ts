// The heights the layout gives the cards. React Flow reports sizes far more
// often than they change, and only for the cards it draws, so the heights are
// kept by card and the layout is recomputed only when one of them changed: a
// new card's measuring costs its own report, not a pass over all. A card not
// drawn yet takes the height it had when last drawn as it reads now, else one
// worked out from what it shows, so that a large map lays out at once and
// draws only the cards near the view.

import type { MapNode } from '../../store/types';
import { minimumCardHeight } from '../layout';
import type { CardHeightMemory } from './cardHeightMemory';
import { estimatedCardHeight } from './estimatedCardHeight';

export interface HeightReport {
  id: string;
  /** Unmeasured: the layout's least height. */
  height?: number;
}

/** Takes the reports into `heights`; true when a card's height changed. Each card that did joins `resized`. */
export function recordHeights(heights: Map<string, number>, reports: Iterable<HeightReport>, resized?: Set<string>): boolean {
  let changed = false;
  for (const { id, height = minimumCardHeight } of reports) {
    if ((heights.get(id) ?? minimumCardHeight) === height) continue;
    heights.set(id, height);
    resized?.add(id);
    changed = true;
  }
  return changed;
}

export interface CardHeights {
  /** By card: measured, remembered or estimated. */
  heights: Map<string, number>;
  /** The cards whose height is an estimate, with the node it was worked out from. */
  estimated: Map<string, MapNode>;
}

export function createCardHeights(): CardHeights {
  return { heights: new Map(), estimated: new Map() };
}

/**
 * Gives each card of `visible` not measured yet its height: remembered from
 * an earlier drawing, else estimated; a card estimated before is estimated
 * again when its node changed. True when a card already laid out changed
 * height; each one that did joins `resized`. `seen`, the list seen last:
 * an edit changes a card or two of a large map, and a node that stands in
 * it, where it stood or a place off, was seen already.
 */
export function seeCards(
  known: CardHeights,
  visible: readonly MapNode[],
  memory: CardHeightMemory,
  resized: Set<string>,
  seen: readonly MapNode[] = [],
): boolean {
  const { heights, estimated } = known;
  let changed = false;
  let shift = 0;
  for (let index = 0; index < visible.length; index += 1) {
    const node = visible[index]!;
    const at = index + shift;
    if (seen[at] === node) continue;
    if (seen[at + 1] === node || seen[at - 1] === node) {
      shift += seen[at + 1] === node ? 1 : -1;
      continue;
    }
    const before = heights.get(node.id);
    const from = estimated.get(node.id);
    if (before !== undefined && (from === undefined || from === node)) continue;
    const remembered = memory.recall(node);
    if (remembered !== undefined) estimated.delete(node.id);
    else estimated.set(node.id, node);
    const height = remembered ?? estimatedCardHeight(node);
    if (before === height) continue;
    heights.set(node.id, height);
    if (before !== undefined) {
      resized.add(node.id);
      changed = true;
    }
  }
  return changed;
}

/** Takes React Flow's measuring of drawn cards (`nodeOf` finds their nodes) and keeps it in `memory`. */
export function measureCards(
  known: CardHeights,
  reports: readonly Required<HeightReport>[],
  nodeOf: (id: string) => MapNode | undefined,
  memory: CardHeightMemory,
  resized: Set<string>,
): boolean {
  for (const { id, height } of reports) {
    known.estimated.delete(id);
    const node = nodeOf(id);
    if (node) memory.remember(node, height);
  }
  return recordHeights(known.heights, reports, resized);
}
