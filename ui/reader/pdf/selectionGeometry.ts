// From a text selection on a page to what an excerpt records: the quote, its
// rectangles as fractions of the page, and the existing excerpt it falls on.
import type { MapNode, PdfLocator } from '../../store/types';
import type { FractionRect, SelectionAnchor } from '../common/readerTypes';
import type { ClientBox } from '../common/regionSpan';

// A tap this close to a mark (in fractions of the page) still counts as on it.
const tapTolerance = 0.003;
// A selection reopens an excerpt when more than this share of one of its rectangles lies on it.
const overlapShare = 0.45;

/** Trimmed, each run of white space one blank. */
export function collapseQuote(text: string): string {
  return text.trim().replace(/\s+/g, ' ');
}

/** The boxes with an area, as fractions of `page`; a box seen twice counts once. */
/**
 * Boxes of one line that touch or nearly so, as one: WebKit gives a range over
 * text with word spacing one box a word, with a sliver between them or over
 * each other.
 */
function joinedWords(boxes: Iterable<ClientBox>): ClientBox[] {
  const joined: ClientBox[] = [];
  for (const box of boxes) {
    const last = joined.at(-1);
    const gap = last ? box.left - (last.left + last.width) : Number.NaN;
    if (last && Math.abs(box.top - last.top) < 0.5 && Math.abs(box.height - last.height) < 0.5 && Math.abs(gap) < box.height / 4) {
      const left = Math.min(last.left, box.left);
      joined[joined.length - 1] = { ...last, left, width: Math.max(last.left + last.width, box.left + box.width) - left };
    } else joined.push({ left: box.left, top: box.top, width: box.width, height: box.height });
  }
  return joined;
}

export function fractionRects(boxes: Iterable<ClientBox>, page: ClientBox): FractionRect[] {
  const rects: FractionRect[] = [];
  const seen = new Set<string>();
  if (page.width <= 0 || page.height <= 0) return rects;
  for (const box of joinedWords(boxes)) {
    if (!(box.width > 0 && box.height > 0)) continue;
    const key = `${box.left}:${box.top}:${box.width}:${box.height}`;
    if (seen.has(key)) continue;
    seen.add(key);
    rects.push({
      x: (box.left - page.left) / page.width,
      y: (box.top - page.top) / page.height,
      width: box.width / page.width,
      height: box.height / page.height,
    });
  }
  return rects;
}

export function boxAnchor(box: ClientBox): SelectionAnchor {
  return { x: box.left + box.width / 2, y: box.top, bottom: box.top + box.height };
}

export function pointAnchor(point: { x: number; y: number }): SelectionAnchor {
  return { x: point.x, y: point.y, bottom: point.y };
}

export function selectionLocator(page: number, rects: FractionRect[]): PdfLocator {
  return { kind: 'pdf', page, rects: rects.map((rect) => ({ ...rect })) };
}

function pageRects(node: MapNode, page: number): readonly FractionRect[] {
  const locator = node.locator;
  return locator?.kind === 'pdf' && locator.page === page ? locator.rects : [];
}

/** The first excerpt in map order with a rectangle on the page at (fx, fy), edges widened a little. */
export function excerptAtPoint(nodes: readonly MapNode[], page: number, fx: number, fy: number): MapNode | null {
  return (
    nodes.find((node) =>
      pageRects(node, page).some(
        (rect) =>
          rect.x - tapTolerance <= fx &&
          fx <= rect.x + rect.width + tapTolerance &&
          rect.y - tapTolerance <= fy &&
          fy <= rect.y + rect.height + tapTolerance,
      ),
    ) ?? null
  );
}

function overlapArea(a: FractionRect, b: FractionRect): number {
  const width = Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x);
  const height = Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y);
  return width > 0 && height > 0 ? width * height : 0;
}

/** The first excerpt in map order that covers a good part of one of the selection's rectangles. */
export function excerptOverlapping(
  nodes: readonly MapNode[],
  page: number,
  selection: readonly FractionRect[],
): MapNode | null {
  return (
    nodes.find((node) =>
      pageRects(node, page).some((rect) =>
        selection.some(
          (part) => overlapArea(rect, part) / Math.max(part.width * part.height, 0.000001) > overlapShare,
        ),
      ),
    ) ?? null
  );
}
