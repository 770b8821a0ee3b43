// Reading and making text selections in a page's text layer.
import type { SelectionAnchor, FractionRect } from '../common/readerTypes';
import type { ClientBox } from '../common/regionSpan';
import { boxAnchor, collapseQuote, fractionRects } from './selectionGeometry';
import type { TextPoint } from './textPoints';

export interface SettledSelection {
  quote: string;
  rects: FractionRect[];
  anchor: SelectionAnchor;
}

/** A selection that lies in the text layer and has text. */
export function selectionIn(layer: HTMLElement): Selection | null {
  const selection = layer.ownerDocument.getSelection();
  if (!selection || selection.isCollapsed || selection.rangeCount === 0) return null;
  return selection;
}

export function hasTextSelection(layer: HTMLElement): boolean {
  const selection = selectionIn(layer);
  return selection !== null && layer.contains(selection.getRangeAt(0).commonAncestorContainer) && selection.toString().trim() !== '';
}

// The boxes of the selected characters only: the boxes of whole spans, and
// of the layer's own helper elements, would count some lines twice.
function textBoxes(range: Range, layer: HTMLElement): ClientBox[] {
  const boxes: ClientBox[] = [];
  const walker = layer.ownerDocument.createTreeWalker(layer, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!range.intersectsNode(node)) continue;
    const part = layer.ownerDocument.createRange();
    part.selectNodeContents(node);
    if (node === range.startContainer) part.setStart(node, range.startOffset);
    if (node === range.endContainer) part.setEnd(node, range.endOffset);
    if (part.collapsed) continue;
    for (const box of part.getClientRects()) boxes.push(box);
  }
  return boxes;
}

/** The page's selection as an excerpt would keep it; null when it is outside the layer, empty or invisible. */
export function readSelection(layer: HTMLElement): SettledSelection | null {
  const selection = selectionIn(layer);
  if (!selection) return null;
  const range = selection.getRangeAt(0);
  if (!layer.contains(range.commonAncestorContainer)) return null;
  const quote = collapseQuote(selection.toString());
  if (!quote) return null;
  const boxes = textBoxes(range, layer).filter((box) => box.width > 0 && box.height > 0);
  const rects = fractionRects(boxes, layer.getBoundingClientRect());
  const last = boxes[boxes.length - 1];
  if (rects.length === 0 || !last) return null;
  return { quote, rects, anchor: boxAnchor(last) };
}

export function clearTextSelection(): void {
  window.getSelection()?.removeAllRanges();
}

export function selectText(start: TextPoint, end: TextPoint): void {
  const range = start.node.ownerDocument.createRange();
  range.setStart(start.node, start.offset);
  range.setEnd(end.node, end.offset);
  const selection = window.getSelection();
  selection?.removeAllRanges();
  selection?.addRange(range);
}

/** Whether the finger's character lies at or after the anchor of a long press. */
export function followsAnchor(anchor: TextPoint, finger: TextPoint): boolean {
  if (anchor.node === finger.node) return anchor.offset <= finger.offset + 1;
  return (anchor.node.compareDocumentPosition(finger.node) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
}

/** From the anchor to just after the finger's character, or from the finger's character to just after the anchor's. */
export function extendFrom(anchor: TextPoint, finger: TextPoint): void {
  if (followsAnchor(anchor, finger)) {
    selectText(anchor, { node: finger.node, offset: Math.min(finger.node.length, finger.offset + 1) });
  } else {
    selectText(finger, { node: anchor.node, offset: Math.min(anchor.node.length, anchor.offset + 1) });
  }
}
