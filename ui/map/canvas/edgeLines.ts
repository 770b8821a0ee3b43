// The links between cards, drawn by the canvas itself. Handed a list of
// edges, React Flow rebuilds its lookup of every edge whenever one changes,
// which on a large map costs more than the edit; here each link is the two
// ends of the cards it joins, kept as the same object while they stay where
// they are. On a large map a link is made only while it is near the view.

import { getSmoothStepPath, Position } from '@xyflow/react';
import { cardWidth } from '../layout';
import type { CardNode } from './cards';
import { shownFinder } from './shownItems';

export interface EdgeLine {
  /** `parent-child`. */
  id: string;
  source: string;
  target: string;
  /**
   * Where the link leaves the parent's right side and meets the child's left
   * side, as plain numbers: a map moved whole makes every link anew, and
   * points of their own would be two more objects for each.
   */
  fromX: number;
  fromY: number;
  toX: number;
  toY: number;
}

export interface ViewRect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Half the size of a card's invisible handle: a link ends at the handle's outer side, as the graph library drew it. */
const handleReach = 3;

/** The card's links end where they did on `was`: same card, parent, place and size. */
function sameEnds(was: CardNode, card: CardNode): boolean {
  return (
    was === card ||
    (was.id === card.id &&
      was.data.item.parentId === card.data.item.parentId &&
      was.position.x === card.position.x &&
      was.position.y === card.position.y &&
      was.measured?.width === card.measured?.width &&
      was.measured?.height === card.measured?.height)
  );
}

/** The link into `card` from `parent`: `before` when it stands as it did; null until both are measured. */
function lineOf(card: CardNode, parent: CardNode | undefined, before: EdgeLine | undefined): EdgeLine | null {
  if (!parent || parent.measured?.height === undefined || card.measured?.height === undefined) return null;
  const fromX = parent.position.x + (parent.measured.width ?? cardWidth) + handleReach;
  const fromY = parent.position.y + parent.measured.height / 2;
  const toX = card.position.x - handleReach;
  const toY = card.position.y + card.measured.height / 2;
  const kept = before?.source === parent.id ? before : undefined;
  if (kept && kept.fromX === fromX && kept.fromY === fromY && kept.toX === toX && kept.toY === toY) return kept;
  return {
    // A link that only moved keeps its id: a new text for every link of a map moved whole adds up.
    id: kept?.id ?? `${parent.id}-${card.id}`,
    source: parent.id,
    target: card.id,
    fromX,
    fromY,
    toX,
    toY,
  };
}

/** Past this many cards changed, the full pass costs no more than the walk below. */
const fewChanges = 8;

/**
 * The links after a rebuild that added or removed a few cards without
 * children (a new card, then its measuring; a leaf deleted), or moved or
 * measured a few in place (a retitled card grown taller): only their own
 * links change, and those of their children, found by a walk along the
 * cards, the cards before and the links, with no lookup of every card built.
 * Null when the change is another.
 */
function linesAfterFewChanges(
  cards: readonly CardNode[],
  shown: readonly EdgeLine[],
  shownCards: readonly CardNode[],
): EdgeLine[] | null {
  let byId: Map<string, CardNode> | null = null;
  // A card's parent stands before it in tree order, mostly a few cards up.
  const parentOf = (at: number): CardNode | undefined => {
    const parentId = cards[at]!.data.item.parentId;
    if (parentId === null) return undefined;
    for (let up = at - 1; up >= 0 && up >= at - 64; up -= 1) if (cards[up]!.id === parentId) return cards[up];
    if (!byId) {
      byId = new Map();
      for (const card of cards) byId.set(card.id, card);
    }
    return byId.get(parentId);
  };
  const lines: EdgeLine[] = [];
  // Cards moved or resized in place: their children's links start elsewhere.
  let movedParents: Set<string> | null = null;
  let changes = 0;
  let changed = false;
  let i = 0;
  let j = 0;
  let k = 0;
  const place = (at: number, before: EdgeLine | undefined) => {
    const line = lineOf(cards[at]!, parentOf(at), before);
    if (line !== (before ?? null)) changed = true;
    if (line) lines.push(line);
  };
  while (i < cards.length || j < shownCards.length) {
    const card = cards[i];
    const was = shownCards[j];
    if (card && was && sameEnds(was, card)) {
      const before = shown[k]?.target === card.id ? shown[k++] : undefined;
      const parentId = card.data.item.parentId;
      if (movedParents !== null && parentId !== null && movedParents.has(parentId)) place(i, before);
      else if (before) lines.push(before);
      i += 1;
      j += 1;
      continue;
    }
    if ((changes += 1) > fewChanges) return null;
    if (card && was && card.id === was.id) {
      // Its children follow it in tree order, and their links with it.
      if (card.data.childCount > 0 || was.data.childCount > 0) (movedParents ??= new Set()).add(card.id);
      place(i, shown[k]?.target === card.id ? shown[k++] : undefined);
      i += 1;
      j += 1;
    } else if (was && shownCards[j + 1]?.id === card?.id) {
      // A card with children would take their links with it.
      if (was.data.childCount > 0) return null;
      if (shown[k]?.target === was.id) {
        k += 1;
        changed = true;
      }
      j += 1;
    } else if (card && cards[i + 1]?.id === was?.id) {
      if (card.data.childCount > 0) return null;
      place(i, undefined);
      i += 1;
    } else {
      return null;
    }
  }
  if (k !== shown.length) return null;
  return changed ? lines : (shown as EdgeLine[]);
}

/**
 * A link for each shown card whose parent is shown, once both have been
 * measured (until then their heights, and so the ends, are not known). The
 * very list comes back when no link changed. Most rebuilds of the cards (a
 * title, a colour, the selection) move none of them: given the cards that
 * `shown` was built from, a walk along both lists finds that without looking
 * up any card's parent, and a few cards added, removed or moved change only
 * their own links.
 */
export function buildEdgeLines(
  cards: readonly CardNode[],
  shown: readonly EdgeLine[],
  shownCards?: readonly CardNode[],
): EdgeLine[] {
  if (shownCards?.length === cards.length && cards.every((card, index) => sameEnds(shownCards[index]!, card))) {
    return shown as EdgeLine[];
  }
  const few = shownCards ? linesAfterFewChanges(cards, shown, shownCards) : null;
  if (few) return few;
  const parents = parentIndexes(cards);
  // By the card a link leads to, which has one link at most: a link's own id
  // would be a new text to build and compare for every card on every rebuild.
  const shownLine = shownFinder(shown, (line) => line.target);
  const lines: EdgeLine[] = [];
  let changed = false;
  cards.forEach((card, index) => {
    const parent = cards[parents[index]!];
    if (!parent || parent.measured?.height === undefined || card.measured?.height === undefined) return;
    const line = lineOf(card, parent, shownLine(card.id, lines.length))!;
    if (line !== shown[lines.length]) changed = true;
    lines.push(line);
  });
  return changed || lines.length !== shown.length ? lines : (shown as EdgeLine[]);
}

/** The link's box meets the view. */
function crosses(fromX: number, fromY: number, toX: number, toY: number, view: ViewRect): boolean {
  return (
    Math.max(fromX, toX) >= view.left &&
    Math.min(fromX, toX) <= view.right &&
    Math.max(fromY, toY) >= view.top &&
    Math.min(fromY, toY) <= view.bottom
  );
}

/**
 * Where each card's parent stands in the list (-1 for a root or a parent not
 * shown). The cards come in tree order: a card's parent is mostly on the
 * branch walked down to it. A card's id is its own (the visible list holds
 * each once), so the lookup of every card is built only for one whose parent
 * is not on that branch (a card on a cycle of parent links). The layout's
 * `parentsInOrder` tells the same without the walk.
 */
export function parentIndexes(cards: readonly CardNode[]): Int32Array {
  const parents = new Int32Array(cards.length);
  let byId: Map<string, number> | null = null;
  const branch: number[] = [];
  for (let index = 0; index < cards.length; index += 1) {
    const parentId = cards[index]!.data.item.parentId;
    let parent = -1;
    if (parentId === null) branch.length = 0;
    else {
      while (branch.length > 0 && cards[branch[branch.length - 1]!]!.id !== parentId) branch.pop();
      if (branch.length > 0) parent = branch[branch.length - 1]!;
      else {
        if (byId === null) {
          byId = new Map();
          cards.forEach((card, at) => byId!.set(card.id, at));
        }
        parent = byId.get(parentId) ?? -1;
      }
    }
    parents[index] = parent;
    branch.push(index);
  }
  return parents;
}

/**
 * The links of `buildEdgeLines` that cross `view`, in the same order, each
 * found through its card's parent's place in the list (`parents`) and made
 * only when it crosses: an edit that moves every card of a large map costs a
 * few numbers per card, not a link each. A link that stands as it did in
 * `shown` stays that object, and the very list comes back when none changed.
 */
export function linesNearView(
  cards: readonly CardNode[],
  parents: Int32Array,
  view: ViewRect,
  shown: readonly EdgeLine[],
): EdgeLine[] {
  let shownByTarget: Map<string, EdgeLine> | null = null;
  const lines: EdgeLine[] = [];
  let changed = false;
  for (let index = 0; index < cards.length; index += 1) {
    const at = parents[index]!;
    if (at < 0) continue;
    const card = cards[index]!;
    const parent = cards[at]!;
    const parentHeight = parent.measured?.height;
    const height = card.measured?.height;
    if (parentHeight === undefined || height === undefined) continue;
    const fromX = parent.position.x + (parent.measured!.width ?? cardWidth) + handleReach;
    const toX = card.position.x - handleReach;
    const fromY = parent.position.y + parentHeight / 2;
    const toY = card.position.y + height / 2;
    if (!crosses(fromX, fromY, toX, toY, view)) continue;
    let before: EdgeLine | undefined = shown[lines.length];
    if (before?.target !== card.id) {
      shownByTarget ??= new Map(shown.map((line) => [line.target, line]));
      before = shownByTarget.get(card.id);
    }
    const line = lineOf(card, parent, before)!;
    if (line !== shown[lines.length]) changed = true;
    lines.push(line);
  }
  return changed || lines.length !== shown.length ? lines : (shown as EdgeLine[]);
}

/** The path of a link: out of the parent's right side, in steps, into the child's left side. */
export function linePath(fromX: number, fromY: number, toX: number, toY: number): string {
  const [path] = getSmoothStepPath({
    sourceX: fromX,
    sourceY: fromY,
    sourcePosition: Position.Right,
    targetX: toX,
    targetY: toY,
    targetPosition: Position.Left,
  });
  return path;
}
