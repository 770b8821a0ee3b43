// The cards and edges React Flow draws for the visible part of the map. Cards
// that did not change keep their object, so that an edit of one card on a
// large map redraws that card and not every other.

import type { Edge, Node } from '@xyflow/react';
import type { MapNode } from '../../store/types';
import { cardWidth } from '../layout';
import type { NodeAction, Point } from '../mapTypes';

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
  /** The whole list, for the child counts. */
  nodes: readonly MapNode[];
  layout: ReadonlyMap<string, Point>;
  mainRootId: string | null;
  selectedId: string | null;
  focusId: string | null;
  toolbarId: string | null;
  handlers: CardHandlers;
}

export function buildCards(inputs: CardInputs, shown: readonly CardNode[]): CardNode[] {
  const measured = new Map(shown.map((card) => [card.id, card.measured]));
  const childCounts = new Map<string, number>();
  for (const node of inputs.nodes) {
    if (node.parentId !== null) childCounts.set(node.parentId, (childCounts.get(node.parentId) ?? 0) + 1);
  }
  return inputs.visible.map((item) => {
    const focusedRoot = item.id === inputs.focusId;
    const selected = item.id === inputs.selectedId;
    const card: CardNode = {
      id: item.id,
      type: 'card',
      position: inputs.layout.get(item.id) ?? { x: 0, y: 0 },
      width: cardWidth,
      // The main root never moves, nor does the card whose branch is focused.
      draggable: (item.parentId !== null || item.independent === true) && !focusedRoot,
      data: {
        item,
        selected,
        toolbar: selected && item.id === inputs.toolbarId,
        focusedRoot,
        mainRoot: item.id === inputs.mainRootId,
        childCount: childCounts.get(item.id) ?? 0,
        dropTarget: false,
        handlers: inputs.handlers,
      },
    };
    const size = measured.get(item.id);
    if (size) card.measured = size;
    return card;
  });
}

const edgeStyle = { stroke: '#a7c8ae', strokeWidth: 2.5 };

export function buildEdges(visible: readonly MapNode[], shown: readonly Edge[]): Edge[] {
  const ids = new Set(visible.map((node) => node.id));
  const previous = new Map(shown.map((edge) => [edge.id, edge]));
  const edges: Edge[] = [];
  for (const node of visible) {
    if (node.parentId === null || !ids.has(node.parentId)) continue;
    const id = `${node.parentId}-${node.id}`;
    edges.push(
      previous.get(id) ?? { id, source: node.parentId, target: node.id, type: 'smoothstep', style: edgeStyle },
    );
  }
  // The same list as before spares React Flow its work on every edge.
  const same = edges.length === shown.length && edges.every((edge, index) => edge === shown[index]);
  return same ? (shown as Edge[]) : edges;
}

/** Structural equality of stored values: texts, numbers, flags, lists and plain objects. */
function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    return a.every((item, index) => sameValue(item, b[index]));
  }
  if (Array.isArray(b)) return false;
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  const keys = Object.keys(left);
  if (keys.length !== Object.keys(right).length) return false;
  return keys.every((key) => Object.hasOwn(right, key) && sameValue(left[key], right[key]));
}

/**
 * Same content as far as a card shows it, whether or not it is the same object
 * (the store hands out new ones on every read). The stored layout `position`
 * is left out: the canvas lays the map out itself.
 */
export function sameNode(a: MapNode, b: MapNode): boolean {
  if (a === b) return true;
  const left = a as unknown as Record<string, unknown>;
  const right = b as unknown as Record<string, unknown>;
  for (const key in left) if (key !== 'position' && !sameValue(left[key], right[key])) return false;
  for (const key in right) if (key !== 'position' && !(key in left) && right[key] !== undefined) return false;
  return true;
}

function sameData(x: CardData, y: CardData): boolean {
  return (
    x.selected === y.selected &&
    x.toolbar === y.toolbar &&
    x.focusedRoot === y.focusedRoot &&
    x.mainRoot === y.mainRoot &&
    x.childCount === y.childCount &&
    x.dropTarget === y.dropTarget &&
    x.handlers === y.handlers &&
    sameNode(x.item, y.item)
  );
}

/**
 * The next cards, with every card that shows the same as before kept as the
 * object shown, and every card that only moved keeping its data object, so
 * that its face is not drawn again.
 */
export function reuseUnchanged(next: CardNode[], shown: readonly CardNode[]): CardNode[] {
  const previous = new Map(shown.map((card) => [card.id, card]));
  let changed = next.length !== shown.length;
  const result = next.map((card, index) => {
    const before = previous.get(card.id);
    if (!before || !sameData(card.data, before.data)) {
      changed = true;
      return card;
    }
    if (card.position.x === before.position.x && card.position.y === before.position.y && card.draggable === before.draggable) {
      if (shown[index] !== before) changed = true;
      return before;
    }
    changed = true;
    return { ...card, data: before.data };
  });
  return changed ? result : (shown as CardNode[]);
}
