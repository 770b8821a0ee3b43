// The links between cards, drawn by the canvas itself. Handed a list of
// edges, React Flow rebuilds its lookup of every edge whenever one changes,
// which on a large map costs more than the edit; here each link is the two
// ends of the cards it joins, kept as the same object while they stay where
// they are, and its path is drawn only while it is near the view.

import { getSmoothStepPath, Position } from '@xyflow/react';
import { cardWidth } from '../layout';
import type { CardNode } from './cards';
import { shownFinder } from './shownItems';

export interface EdgeLine {
  /** `parent-child`. */
  id: string;
  source: string;
  target: string;
  /** Where the link leaves the parent's right side and meets the child's left side. */
  from: { x: number; y: number };
  to: { x: number; y: number };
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

/**
 * A link for each shown card whose parent is shown, once both have been
 * measured (until then their heights, and so the ends, are not known). The
 * very list comes back when no link changed. Most rebuilds of the cards (a
 * title, a colour, the selection) move none of them: given the cards that
 * `shown` was built from, a walk along both lists finds that without looking
 * up any card's parent.
 */
export function buildEdgeLines(
  cards: readonly CardNode[],
  shown: readonly EdgeLine[],
  shownCards?: readonly CardNode[],
): EdgeLine[] {
  if (shownCards?.length === cards.length && cards.every((card, index) => sameEnds(shownCards[index]!, card))) {
    return shown as EdgeLine[];
  }
  const byId = new Map<string, CardNode>();
  for (const card of cards) byId.set(card.id, card);
  // By the card a link leads to, which has one link at most: a link's own id
  // would be a new text to build and compare for every card on every rebuild.
  const shownLine = shownFinder(shown, (line) => line.target);
  const lines: EdgeLine[] = [];
  let changed = false;
  for (const card of cards) {
    const parentId = card.data.item.parentId;
    const parent = parentId === null ? undefined : byId.get(parentId);
    if (!parent || parent.measured?.height === undefined || card.measured?.height === undefined) continue;
    const fromX = parent.position.x + (parent.measured.width ?? cardWidth) + handleReach;
    const fromY = parent.position.y + parent.measured.height / 2;
    const toX = card.position.x - handleReach;
    const toY = card.position.y + card.measured.height / 2;
    const found = shownLine(card.id, lines.length);
    const before = found?.source === parent.id ? found : undefined;
    if (before !== shown[lines.length]) changed = true;
    if (before && before.from.x === fromX && before.from.y === fromY && before.to.x === toX && before.to.y === toY) {
      lines.push(before);
      continue;
    }
    changed = true;
    lines.push({
      // A link that only moved keeps its id: a new text for every link of a map moved whole adds up.
      id: before?.id ?? `${parent.id}-${card.id}`,
      source: parent.id,
      target: card.id,
      from: { x: fromX, y: fromY },
      to: { x: toX, y: toY },
    });
  }
  return changed || lines.length !== shown.length ? lines : (shown as EdgeLine[]);
}

/** The links that cross the view; the very list when all of them do. */
export function linesInView(lines: readonly EdgeLine[], view: ViewRect): readonly EdgeLine[] {
  const inside = lines.filter(
    (line) =>
      Math.max(line.from.x, line.to.x) >= view.left &&
      Math.min(line.from.x, line.to.x) <= view.right &&
      Math.max(line.from.y, line.to.y) >= view.top &&
      Math.min(line.from.y, line.to.y) <= view.bottom,
  );
  return inside.length === lines.length ? lines : inside;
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
