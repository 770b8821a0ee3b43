// Text under a point, from whichever caret query the engine offers.

interface CaretPosition {
  offsetNode: Node;
  offset: number;
}

interface CaretQueries {
  caretRangeFromPoint?: (x: number, y: number) => Range | null;
  caretPositionFromPoint?: (x: number, y: number) => CaretPosition | null;
}

function queries(document: Document): CaretQueries {
  return document as unknown as CaretQueries;
}

/** A collapsed range at the point, or null. */
export function caretRangeAt(document: Document, x: number, y: number): Range | null {
  const { caretRangeFromPoint, caretPositionFromPoint } = queries(document);
  if (typeof caretRangeFromPoint === 'function') return caretRangeFromPoint.call(document, x, y);
  if (typeof caretPositionFromPoint !== 'function') return null;
  const position = caretPositionFromPoint.call(document, x, y);
  if (!position) return null;
  const range = document.createRange();
  range.setStart(position.offsetNode, position.offset);
  range.collapse(true);
  return range;
}

function caretAt(document: Document, x: number, y: number): { node: Node; offset: number } | null {
  const { caretRangeFromPoint, caretPositionFromPoint } = queries(document);
  if (typeof caretRangeFromPoint === 'function') {
    const range = caretRangeFromPoint.call(document, x, y);
    return range ? { node: range.startContainer, offset: range.startOffset } : null;
  }
  if (typeof caretPositionFromPoint === 'function') {
    const position = caretPositionFromPoint.call(document, x, y);
    return position ? { node: position.offsetNode, offset: position.offset } : null;
  }
  return null;
}

function boxHolds(box: DOMRect, x: number, y: number): boolean {
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

/**
 * True when a character's own box holds the point. A caret query answers for
 * the nearest text even in a margin or between lines, so its answer alone is
 * not enough.
 */
export function isPointOnText(document: Document, x: number, y: number): boolean {
  const caret = caretAt(document, x, y);
  if (!caret || caret.node.nodeType !== 3) return false;
  const text = caret.node.textContent ?? '';
  if (text.trim() === '') return false;
  for (const index of [caret.offset, caret.offset - 1]) {
    if (index < 0 || index >= text.length) continue;
    const range = document.createRange();
    range.setStart(caret.node, index);
    range.setEnd(caret.node, index + 1);
    for (const box of range.getClientRects()) if (boxHolds(box, x, y)) return true;
  }
  return false;
}
