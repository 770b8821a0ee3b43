// The map's excerpts drawn on the page as highlight and underline marks.
import { highlightMark } from '../../excerpts/palette';
import type { MapNode } from '../../store/types';
import type { EpubRendition } from '../../documents/openEpub';

export type MarkHit = (node: MapNode) => void;

/** Removes the marks of `previous` and draws those of `nodes`; returns the CFIs drawn. */
export function drawMarks(
  rendition: Pick<EpubRendition, 'annotations'>,
  nodes: MapNode[],
  previous: string[],
  onHit: MarkHit,
): string[] {
  for (const cfi of previous) {
    for (const type of ['highlight', 'underline']) {
      try {
        rendition.annotations.remove(cfi, type);
      } catch {
        // A mark of a section no longer loaded is gone already.
      }
    }
  }
  const drawn: string[] = [];
  for (const node of nodes) {
    if (node.locator?.kind !== 'epub') continue;
    const { cfi } = node.locator;
    const mark = highlightMark(node);
    const hit = () => onHit(node);
    try {
      rendition.annotations.highlight(cfi, {}, hit, 'tervalon-highlight', {
        fill: mark.color,
        'fill-opacity': mark.fill ? '0.4' : '0',
      });
      if (mark.underline) {
        rendition.annotations.underline(cfi, {}, hit, 'tervalon-underline', {
          stroke: mark.color,
          'stroke-opacity': '1',
          'stroke-width': '2',
          fill: 'none',
        });
      }
      drawn.push(cfi);
    } catch {
      // A locator the engine cannot place draws nothing.
    }
  }
  return drawn;
}
