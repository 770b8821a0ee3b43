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
import type { LayoutPlaces, PlaceRows } from './treeLayout';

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
  /** Children in the whole list, by parent id (`countChildren`, `nextChildCounts`). */
  childCounts: ReadonlyMap<string, number>;
  /** The layout places, or the function that lays the map out when a card needs its place. */
  layout: LayoutPlaces | (() => LayoutPlaces);
  /** The height the layout gives a card React Flow has not measured (`CardHeights`). */
  heightOf?: (id: string) => number | undefined;
  /** Cards already shown stay where they are; only new ones take their layout place. */
  keepShownPlaces?: boolean;
  /** Cards that none of the cards shown stands for: one just added, a branch just unfolded. */
  unseen?: ReadonlySet<string> | null;
  /**
   * On a large map, the cards React Flow holds (those near the view). Any
   * other card that only moved is moved where it is, its place changed in
   * place, rather than made anew: when the main root is centred again every
   * card moves, and a new object for each of thousands of cards kept the
   * engine's collector busy for longer than the edit. React Flow has no copy
   * of such a card, and takes it as new when it comes near the view.
   */
  heldByFlow?: ReadonlySet<string> | null;
  mainRootId: string | null;
  selectedId: string | null;
  focusId: string | null;
  toolbarId: string | null;
  handlers: CardHandlers;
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

/** A build's outcome and what it was built from, which the next build may start from. */
export interface BuiltCards {
  cards: readonly CardNode[];
  inputs: CardInputs;
}

/**
 * The cards whose face may differ between two builds for the same nodes: a
 * card newly or no longer selected, carrying the toolbar, focused or the main
 * root, or one whose number of children changed. Null when every card's may
 * (other handlers), or when comparing the child counts would cost as much as
 * looking up each card's.
 */
function touchedIds(was: CardInputs, now: CardInputs, cards: number): Set<string | null> | null {
  if (was.handlers !== now.handlers) return null;
  const touched = new Set<string | null>();
  const pairs: [string | null, string | null][] = [
    [was.selectedId, now.selectedId],
    [was.toolbarId, now.toolbarId],
    [was.focusId, now.focusId],
    [was.mainRootId, now.mainRootId],
  ];
  for (const [before, after] of pairs) {
    if (before === after) continue;
    touched.add(before);
    touched.add(after);
  }
  const counts = now.childCounts;
  const before = was.childCounts;
  if (counts === before) return touched;
  // A count table holds the cards with children, mostly a small part of the map.
  if ((counts.size + before.size) * 4 > cards) return null;
  for (const [id, count] of counts) if (before.get(id) !== count) touched.add(id);
  for (const id of before.keys()) if (!counts.has(id)) touched.add(id);
  return touched;
}

/**
 * The cards for the visible nodes. A card that shows the same as before is the
 * object shown (whether or not its node is the same object: the store hands
 * out new ones on every read), a card that only moved keeps its data object so
 * that its face is not drawn again, and a card keeps the size React Flow
 * measured. The very list shown comes back when nothing changed, so that an
 * edit of one card on a large map allocates and redraws that card alone.
 *
 * `last`, the build `shown` came from: a card built then and shown as built,
 * for the same node object, whose count, place and flags cannot have changed
 * since, is taken as it is without looking anything up, so that an edit of a
 * large map costs a comparison per card rather than a lookup in every table.
 */
export function buildCards(inputs: CardInputs, shown: readonly CardNode[], last?: BuiltCards): CardNode[] {
  const shownCard = shownFinder(shown);
  let laid: LayoutPlaces | null = null;
  const places = () => (laid ??= typeof inputs.layout === 'function' ? inputs.layout() : inputs.layout);
  const layoutPlace = (id: string) => places().get(id);
  // Every place in the list's order, when the layout gives them so: asked for once a card needs its place.
  let ordered: readonly Point[] | null | undefined;
  // The same as numbers, for the cards moved in place.
  let rows: PlaceRows | null | undefined;
  const placeAt = (index: number, id: string) => {
    // While the others move in place, the few cards React Flow holds are looked up by id rather than given a point each.
    if (rows) return layoutPlace(id);
    if (ordered === undefined) ordered = places().inOrder?.(visible.length) ?? null;
    return ordered === null ? layoutPlace(id) : ordered[index];
  };
  const visible = inputs.visible;
  let changed = visible.length !== shown.length;
  /**
   * A new card among cards held in place: the layout makes room for it by
   * moving its siblings, which stay where they are shown, so it goes where
   * the layout puts it beside its nearest sibling above (else its parent) as
   * that one is shown, not at its own layout place, which may lie on them.
   */
  const besideShown = (index: number): Point | undefined => {
    const item = visible[index]!;
    for (let at = index - 1; at >= 0; at -= 1) {
      const near = visible[at]!;
      if (near.parentId !== item.parentId && near.id !== item.parentId) continue;
      // The cards above are built already: one that was shown stands where it is shown.
      const nearShown = wasShown[at] ? cards[at] : undefined;
      const nearLaid = layoutPlace(near.id);
      const laid = layoutPlace(item.id);
      if (!nearShown || !nearLaid || !laid) return undefined;
      return { x: laid.x + nearShown.position.x - nearLaid.x, y: laid.y + nearShown.position.y - nearLaid.y };
    }
    return undefined;
  };
  let movedInPlace = false;
  /** The card, not held by React Flow, put at its layout place where it stands; false when it cannot be. */
  const moveInPlace = (index: number, card: CardNode): boolean => {
    if (!inputs.heldByFlow || inputs.keepShownPlaces || inputs.heldByFlow.has(card.id)) return false;
    if (rows === undefined) rows = places().coordsInOrder?.(visible.length) ?? null;
    if (rows === null) return false;
    const x = rows.xs[index]!;
    const y = rows.ys[index]!;
    const position = card.position;
    // The point shared by cards with no place is no card's own.
    if (position === origin) return false;
    if (position.x !== x || position.y !== y) {
      position.x = x;
      position.y = y;
      movedInPlace = true;
    }
    return true;
  };
  const cards: CardNode[] = [];
  // Whether the card built at each index is one shown, or made from one: a new card held among them goes beside them.
  const wasShown: boolean[] = [];
  let fromShown = false;
  let foundBefore: CardNode | undefined;
  const cardOf = (item: MapNode, index: number): CardNode => {
    const before = inputs.unseen?.has(item.id) ? undefined : shownCard(item.id, index);
    fromShown = before !== undefined;
    foundBefore = before;
    const focusedRoot = item.id === inputs.focusId;
    const selected = item.id === inputs.selectedId;
    const toolbar = selected && item.id === inputs.toolbarId;
    const mainRoot = item.id === inputs.mainRootId;
    const childCount = inputs.childCounts.get(item.id) ?? 0;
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
    if (before && data && before.draggable === draggable && moveInPlace(index, before)) return before;
    const position =
      (inputs.keepShownPlaces ? (before?.position ?? besideShown(index)) : undefined) ?? layoutPlace(item.id) ?? origin;
    if (before && data) {
      if (before.position.x === position.x && before.position.y === position.y && before.draggable === draggable) {
        return before;
      }
      return { ...before, position, draggable };
    }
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
  };

  const was = last?.inputs;
  const touched = was ? touchedIds(was, inputs, visible.length) : null;
  const untouched = touched?.size === 0;
  // Held places stay as shown; else the places stand while the layout does.
  const samePlaces =
    was !== undefined &&
    (inputs.keepShownPlaces === true ||
      (was.keepShownPlaces !== true && typeof inputs.layout === 'function' && was.layout === inputs.layout));
  const lastVisible = was?.visible ?? [];
  const lastCards = last?.cards ?? [];
  // Where the last build's list stands against this one: cards added or removed shift it.
  let shift = 0;
  for (let index = 0; index < visible.length; index += 1) {
    const item = visible[index]!;
    let card: CardNode | undefined;
    if (touched !== null) {
      let at = index + shift;
      if (lastVisible[at] !== item && (lastVisible[at + 1] === item || lastVisible[at - 1] === item)) {
        at += lastVisible[at + 1] === item ? 1 : -1;
        shift = at - index;
      }
      // `shown` is the last build's list, some of its cards since measured or moved by React Flow.
      const built = lastCards[at];
      if (built !== undefined && lastVisible[at] === item && shown[at] === built && (untouched || !touched.has(built.id))) {
        if (samePlaces || moveInPlace(index, built)) card = built;
        else {
          // Only the place may have changed: the card keeps its face.
          const position = placeAt(index, built.id) ?? origin;
          const kept = built.position;
          card = kept.x === position.x && kept.y === position.y ? built : { ...built, position };
        }
      }
    }
    if (card === undefined) {
      card = cardOf(item, index);
      // Found further off (a branch folded, unfolded or moved): the lists stand that far apart from here on.
      if (touched !== null && foundBefore !== undefined && shown[index + shift] !== foundBefore) {
        const ahead = shown.indexOf(foundBefore, Math.max(0, index + shift));
        const at = ahead >= 0 || index + shift < 0 ? ahead : shown.lastIndexOf(foundBefore, index + shift);
        if (at >= 0) shift = at - index;
      }
    } else fromShown = true;
    if (shown[index] !== card) changed = true;
    cards.push(card);
    wasShown.push(fromShown);
  }
  return changed || movedInPlace ? cards : (shown as CardNode[]);
}
