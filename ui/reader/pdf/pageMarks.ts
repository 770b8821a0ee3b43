// The marks of a page's existing excerpts: one rectangle each, placed as
// fractions of the page and coloured like the excerpt's card.
import type { CSSProperties } from 'react';
import type { ReaderJump } from '../../excerpts/excerptTypes';
import { highlightCss } from '../../excerpts/palette';
import type { Locator, MapNode, PdfLocator } from '../../store/types';

export interface PageMark {
  key: string;
  className: string;
  style: CSSProperties;
}

function sameLocator(a: Locator, b: PdfLocator): boolean {
  if (a === b) return true;
  if (a.kind !== 'pdf' || a.page !== b.page || a.rects.length !== b.rects.length) return false;
  return a.rects.every((rect, index) => {
    const other = b.rects[index]!;
    return rect.x === other.x && rect.y === other.y && rect.width === other.width && rect.height === other.height;
  });
}

function percent(fraction: number): string {
  return `${fraction * 100}%`;
}

/** A jump to this page gives the marks new keys, so they are drawn afresh. */
export function pageMarks(nodes: readonly MapNode[], page: number, jump: ReaderJump | null): PageMark[] {
  const jumped = jump?.locator.kind === 'pdf' && jump.locator.page === page ? jump : null;
  const marks: PageMark[] = [];
  for (const node of nodes) {
    const locator = node.locator;
    if (locator?.kind !== 'pdf' || locator.page !== page) continue;
    const active = jumped !== null && sameLocator(jumped.locator, locator);
    let className = 'pdf-highlight';
    if (node.image) className += ' is-region';
    if (active) className += ' is-active';
    const look = highlightCss(node);
    locator.rects.forEach((rect, index) => {
      marks.push({
        key: `${node.id}:${index}:${jumped?.nonce ?? ''}`,
        className,
        style: {
          left: percent(rect.x),
          top: percent(rect.y),
          width: percent(rect.width),
          height: percent(rect.height),
          ...look,
        },
      });
    });
  }
  return marks;
}

/**
 * The marks to put on the page now: every one already there, and at most
 * `room` more, all in the page's order.
 */
export function marksThisFrame(marks: readonly PageMark[], shown: ReadonlySet<string>, room: number): PageMark[] {
  let left = room;
  return marks.filter((mark) => {
    if (shown.has(mark.key)) return true;
    if (left <= 0) return false;
    left -= 1;
    return true;
  });
}
