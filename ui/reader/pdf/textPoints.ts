// The text of a page's text layer near a point, and the word around it: how a
// press decides between selecting text and drawing a region, and what a long
// press selects.
import { caretRangeAt } from '../common/caretHits';

export interface TextPoint {
  node: Text;
  offset: number;
}

/** How far from a character a point still counts as on the text, in CSS pixels. */
export const nearTextDistance = 18;

/** 0 inside the box, else the straight distance to its nearest edge or corner. */
export function boxDistance(box: { left: number; top: number; right: number; bottom: number }, x: number, y: number): number {
  const dx = x < box.left ? box.left - x : x > box.right ? x - box.right : 0;
  const dy = y < box.top ? box.top - y : y > box.bottom ? y - box.bottom : 0;
  return Math.hypot(dx, dy);
}

function characterBox(node: Text, index: number): DOMRect | null {
  const range = node.ownerDocument.createRange();
  range.setStart(node, index);
  range.setEnd(node, Math.min(node.length, index + 1));
  const box = range.getBoundingClientRect();
  return box.width > 0 && box.height > 0 ? box : null;
}

/** A character of the text layer within 18 px of the point, the nearest when the caret query misses. */
export function textPointNear(layer: HTMLElement, x: number, y: number): TextPoint | null {
  const caret = caretRangeAt(layer.ownerDocument, x, y);
  const start = caret?.startContainer;
  if (start && start.nodeType === Node.TEXT_NODE && layer.contains(start)) {
    const node = start as Text;
    if (node.length > 0) {
      const offset = Math.min(caret.startOffset, node.length - 1);
      const box = characterBox(node, offset);
      if (box && boxDistance(box, x, y) <= nearTextDistance) return { node, offset };
    }
  }
  let nearest: TextPoint | null = null;
  let nearestDistance = Infinity;
  for (const span of layer.querySelectorAll('span')) {
    const first = span.firstChild;
    if (!first || first.nodeType !== Node.TEXT_NODE || (first as Text).length === 0) continue;
    const box = span.getBoundingClientRect();
    if (
      x < box.left - nearTextDistance ||
      x > box.right + nearTextDistance ||
      y < box.top - nearTextDistance ||
      y > box.bottom + nearTextDistance
    ) {
      continue;
    }
    const node = first as Text;
    for (let index = 0; index < node.length; index += 1) {
      const character = characterBox(node, index);
      if (!character) continue;
      const distance = boxDistance(character, x, y);
      if (distance < nearestDistance) {
        nearest = { node, offset: index };
        nearestDistance = distance;
      }
    }
  }
  return nearestDistance <= nearTextDistance ? nearest : null;
}

const letterOrNumber = /^[\p{L}\p{N}]$/u;
const han = /^\p{Script=Han}$/u;

// One character, a surrogate pair whole.
function characterAt(text: string, index: number): string {
  const code = text.codePointAt(index);
  return code === undefined ? '' : String.fromCodePoint(code);
}

function characterBefore(text: string, index: number): string {
  if (index <= 0) return '';
  const low = text.charCodeAt(index - 1);
  const pair = index >= 2 && low >= 0xdc00 && low <= 0xdfff;
  return text.slice(pair ? index - 2 : index - 1, index);
}

/**
 * The word around `offset`, as [start, end) in code units; null when neither
 * the character there nor the one before it is a letter or a number. A Han
 * character is a word of its own, with any letters or digits that touch it
 * but never its Han neighbours.
 */
export function wordBounds(text: string, offset: number): { start: number; end: number } | null {
  if (text.length === 0) return null;
  let index = Math.min(offset, text.length - 1);
  // Inside a surrogate pair: start from the pair's first half.
  if (index > 0 && /[\uDC00-\uDFFF]/.test(text[index]!) && /[\uD800-\uDBFF]/.test(text[index - 1]!)) index -= 1;
  if (!letterOrNumber.test(characterAt(text, index))) {
    if (index === 0) return null;
    const previous = characterBefore(text, index);
    if (!letterOrNumber.test(previous)) return null;
    index -= previous.length;
  }
  const grows = (character: string) => letterOrNumber.test(character) && !han.test(character);
  let start = index;
  for (let before = characterBefore(text, start); before && grows(before); before = characterBefore(text, start)) {
    start -= before.length;
  }
  let end = index + characterAt(text, index).length;
  for (let next = characterAt(text, end); next && grows(next); next = characterAt(text, end)) end += next.length;
  return { start, end };
}
