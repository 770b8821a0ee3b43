// The cards React Flow draws for the visible part of the map. Cards
// that did not change keep their object, so that an edit of one card on a
// large map redraws that card and not every other.

import type { Node } from '@xyflow/react';
import type { MapNode } from '../../store/types';
import { cardWidth, minimumCardHeight } from '../layout';
import type { NodeAction, Point } from '../mapTypes';
import { sameNode } from '../sameNode';
import type { Rect } from './fitViewport';
import { shownFinder } from './shownItems';
import type { LayoutPlaces } from './treeLayout';

/** What a card reports; the canvas passes them on to its own handlers. */
export interface CardHandlers {
  select(node: MapNode): void;
  menu(node: MapNode): void;
  action(action: NodeAction, node: MapNode, anchor?: Point): void;
  toggle(node: MapNode): void;
}

export interface CardData extends Record<string, unknown> {
  item: MapNode;
  selected: boolean;
  /** The floating toolbar shows over this card. */
  toolbar: boolean;
  focusedRoot: boolean;
  mainRoot: boolean;
  /** Children in the whole list, folded ones included. */
  childCount: number;
  dropTarget: boolean;
  handlers: CardHandlers;
}

export type CardNode = Node<CardData, 'card'>;

export interface CardInputs {
  /** The visible nodes in tree order. */
  visible: readonly MapNode[];
  /** Children in the whole list, by parent id (`countChildren`). */
  childCounts: ReadonlyMap<string, number>;
  /** The layout places, or the function that lays the map out when a card needs its place. */
  layout: LayoutPlaces | (() => LayoutPlaces);
  /** The height the layout gives a card React Flow has not measured (`CardHeights`). */
  heightOf?: (id: string) => number | undefined;
  /** Cards already shown stay where they are; only new ones take their layout place. */
  keepShownPlaces?: boolean;
  mainRootId: string | null;
  selectedId: string | null;
  focusId: string | null;
  toolbarId: string | null;
  handlers: CardHandlers;
}

/** The number of children of each card in the whole list, folded ones included. */
export function countChildren(nodes: readonly MapNode[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const node of nodes) {
    if (node.parentId !== null) counts.set(node.parentId, (counts.get(node.parentId) ?? 0) + 1);
  }
  return counts;
}

const origin: Point = { x: 0, y: 0 };

/**
 * The sizes of cards React Flow has not measured yet: the height the layout
 * gives them. A card carries one as its measured size, so that the fit, the
 * links and the view reach cards never drawn; React Flow is handed the card
 * without it (`handedToFlow`), and measures it once it draws it.
 */
const estimates = new WeakSet<object>();

function estimatedSize(height: number): NonNullable<CardNode['measured']> {
  const size = { width: cardWidth, height };
  estimates.add(size);
  return size;
}

/** Where the card lies on the map, at its measured size (the layout's size until measured). */
export function cardRect(card: CardNode): Rect {
  return {
    x: card.position.x,
    y: card.position.y,
    width: card.measured?.width ?? cardWidth,
    height: card.measured?.height ?? minimumCardHeight,
  };
}

/** React Flow measured the card as drawn. */
export function isMeasured(card: CardNode): boolean {
  return card.measured?.width !== undefined && card.measured.height !== undefined && !estimates.has(card.measured);
}

/** The card has a size: measured, or the one the layout gives it. */
export function hasSize(card: CardNode): boolean {
  return card.measured?.width !== undefined && card.measured.height !== undefined;
}

const bare = new WeakMap<CardNode, CardNode>();
const shownAtOnce = new WeakMap<CardNode, CardNode>();

/**
 * The card as React Flow gets it, the same object for the same card: without
 * a size it did not measure, so that it measures the card as it draws it.
 * Bare, React Flow hides the card until then; `atOnce`, it shows it at once
 * at the height it is given, and a width no card has makes React Flow report
 * its measuring even when the height was right.
 */
export function handedToFlow(card: CardNode, atOnce = false): CardNode {
  if (!card.measured || !estimates.has(card.measured)) return card;
  const made = atOnce ? shownAtOnce : bare;
  let handed = made.get(card);
  if (!handed) {
    handed = { ...card };
    if (atOnce) {
      handed.measured = { width: 0, height: card.measured.height };
      estimates.add(handed.measured);
    }
    else delete handed.measured;
    made.set(card, handed);
  }
  return handed;
}

/**
 * The cards for the visible nodes. A card that shows the same as before is the
 * object shown (whether or not its node is the same object: the store hands
 * out new ones on every read), a card that only moved keeps its data object so
 * that its face is not drawn again, and a card keeps the size React Flow
 * measured. The very list shown comes back when nothing changed, so that an
 * edit of one card on a large map allocates and redraws that card alone.
 */
export function buildCards(inputs: CardInputs, shown: readonly CardNode[]): CardNode[] {
  const shownCard = shownFinder(shown);
  let laid: LayoutPlaces | null = null;
  const layoutPlace = (id: string) => (laid ??= typeof inputs.layout === 'function' ? inputs.layout() : inputs.layout).get(id);
  let changed = inputs.visible.length !== shown.length;
  /**
   * A new card among cards held in place: the layout makes room for it by
   * moving its siblings, which stay where they are shown, so it goes where
   * the layout puts it beside its nearest sibling above (else its parent) as
   * that one is shown, not at its own layout place, which may lie on them.
   */
  const besideShown = (index: number): Point | undefined => {
    const item = inputs.visible[index]!;
    for (let at = index - 1; at >= 0; at -= 1) {
      const near = inputs.visible[at]!;
      if (near.parentId !== item.parentId && near.id !== item.parentId) continue;
      const nearShown = shown.find((card) => card.id === near.id);
      const nearLaid = layoutPlace(near.id);
      const laid = layoutPlace(item.id);
      if (!nearShown || !nearLaid || !laid) return undefined;
      return { x: laid.x + nearShown.position.x - nearLaid.x, y: laid.y + nearShown.position.y - nearLaid.y };
    }
    return undefined;
  };
  const cards = inputs.visible.map((item, index) => {
    const before = shownCard(item.id, index);
    const focusedRoot = item.id === inputs.focusId;
    const selected = item.id === inputs.selectedId;
    const toolbar = selected && item.id === inputs.toolbarId;
    const mainRoot = item.id === inputs.mainRootId;
    const childCount = inputs.childCounts.get(item.id) ?? 0;
    const position =
      (inputs.keepShownPlaces ? (before?.position ?? besideShown(index)) : undefined) ?? layoutPlace(item.id) ?? origin;
    // The main root never moves, nor does the card whose branch is focused.
    const draggable = (item.parentId !== null || item.independent === true) && !focusedRoot;
    const data: CardData | undefined =
      before &&
      before.data.selected === selected &&
      before.data.toolbar === toolbar &&
      before.data.focusedRoot === focusedRoot &&
      before.data.mainRoot === mainRoot &&
      before.data.childCount === childCount &&
      !before.data.dropTarget &&
      before.data.handlers === inputs.handlers &&
      sameNode(before.data.item, item)
        ? before.data
        : undefined;
    if (before && data) {
      if (before.position.x === position.x && before.position.y === position.y && before.draggable === draggable) {
        if (shown[index] !== before) changed = true;
        return before;
      }
      changed = true;
      return { ...before, position, draggable };
    }
    changed = true;
    const card: CardNode = {
      id: item.id,
      type: 'card',
      position,
      width: cardWidth,
      draggable,
      data: { item, selected, toolbar, focusedRoot, mainRoot, childCount, dropTarget: false, handlers: inputs.handlers },
    };
    if (before?.measured && (isMeasured(before) || before.data.item === item)) card.measured = before.measured;
    else {
      const height = inputs.heightOf?.(item.id);
      if (height !== undefined) card.measured = estimatedSize(height);
      else if (before?.measured) card.measured = before.measured;
    }
    return card;
  });
  return changed ? cards : (shown as CardNode[]);
}
