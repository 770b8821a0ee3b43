// Which excerpt of the map a tap, a press or a selection on the page hits.
import type { EpubLocator, MapNode } from '../../store/types';

export interface EpubLayout {
  width: number;
  height: number;
  fontSize: number;
}

export type RangeLookup = (cfi: string) => Range | null | undefined;

function epubLocator(node: MapNode): EpubLocator | null {
  return node.locator?.kind === 'epub' ? node.locator : null;
}

function positive(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0;
}

function savedLayout(locator: EpubLocator): Partial<Record<keyof EpubLayout, unknown>> | null {
  const layout = locator.layout;
  return layout && typeof layout === 'object' ? (layout as Partial<Record<keyof EpubLayout, unknown>>) : null;
}

/** An image excerpt is shown again only in the frame size and text size it was captured in. */
export function layoutMatches(locator: EpubLocator, current: EpubLayout | null): boolean {
  const saved = savedLayout(locator);
  if (!locator.rect || !saved || !current) return false;
  const numbers = [saved.width, saved.height, saved.fontSize, current.width, current.height, current.fontSize];
  if (!numbers.every(positive)) return false;
  const [width, height, fontSize] = numbers as number[];
  return Math.abs(width - current.width) <= 1 && Math.abs(height - current.height) <= 1 && fontSize === current.fontSize;
}

function holds(box: { left: number; top: number; right: number; bottom: number }, x: number, y: number): boolean {
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

function safeRange(lookup: RangeLookup, cfi: string): Range | null {
  try {
    return lookup(cfi) ?? null;
  } catch {
    return null;
  }
}

/** A text excerpt whose marked box holds the point (frame coordinates). */
export function textExcerptAt(
  nodes: MapNode[],
  document: Document,
  x: number,
  y: number,
  lookup: RangeLookup,
): MapNode | null {
  for (const node of nodes) {
    const locator = epubLocator(node);
    if (node.image || !locator) continue;
    const range = safeRange(lookup, locator.cfi);
    if (!range || range.startContainer.ownerDocument !== document) continue;
    try {
      for (const box of Array.from(range.getClientRects())) {
        if (box.width > 0 && box.height > 0 && holds(box, x, y)) return node;
      }
    } catch {
      // A range that cannot be measured hits nothing.
    }
  }
  return null;
}

/** An image excerpt of the shown page whose region holds the point (fractions of the frame). */
export function imageExcerptAt(
  nodes: MapNode[],
  startCfi: string | null,
  fx: number,
  fy: number,
  layout: EpubLayout | null,
): MapNode | null {
  if (!startCfi) return null;
  for (const node of nodes) {
    const locator = epubLocator(node);
    if (!node.image || !locator || locator.cfi !== startCfi || !locator.rect) continue;
    if (!layoutMatches(locator, layout)) continue;
    const { x, y, width, height } = locator.rect;
    if (fx >= x && fx <= x + width && fy >= y && fy <= y + height) return node;
  }
  return null;
}

/**
 * The excerpt a new selection repeats, wherever in the book it was made: the
 * same CFI, the same quote, or a quote that holds a selection of more than 3
 * characters.
 */
export function existingExcerptFor(nodes: MapNode[], cfi: string, text: string): MapNode | null {
  for (const node of nodes) {
    const locator = epubLocator(node);
    if (!locator) continue;
    if (locator.cfi === cfi) return node;
    const quote = node.quote ?? '';
    if (quote === text || (text.length > 3 && quote.includes(text))) return node;
  }
  return null;
}

/** Text as a quote: trimmed, every whitespace run one space. */
export function quoteText(text: string): string {
  return text.trim().replace(/\s+/g, ' ');
}
