// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { MapNode } from '../../store/types';
import { anchorInPage, anchorOnScreen, dragRect, pageFraction, regionAnchor } from '../common/regionSpan';
import { captureSize, captureSource, visiblePart } from './regionGeometry';
import {
  boxAnchor,
  collapseQuote,
  excerptAtPoint,
  excerptOverlapping,
  fractionRects,
  selectionLocator,
} from './selectionGeometry';
import { boxDistance, wordBounds } from './textPoints';

const page = { left: 100, top: 50, width: 600, height: 800 };

function excerpt(id: string, rect: { x: number; y: number; width: number; height: number }, pageNumber = 3): MapNode {
  return {
    id,
    bookId: 'book',
    parentId: 'root',
    order: 0,
    title: id,
    quote: id,
    locator: { kind: 'pdf', page: pageNumber, rects: [rect] },
    createdAt: 0,
    updatedAt: 0,
  };
}

describe('selection to locator', () => {
  it.each([
    ['  two\n   words  ', 'two words'],
    ['\tone\u00a0two\r\nthree ', 'one two three'],
    [' \n ', ''],
  ])('quote of %j is %j', (text, quote) => {
    expect(collapseQuote(text)).toBe(quote);
  });

  it('joins the boxes of the words of one line that nearly touch or lie over each other', () => {
    // Three words with a sliver between the first two and the last two over
    // each other, a word further off, and the next line: [left, top, width].
    const boxes = [
      [160, 130, 60],
      [221.8, 130, 30],
      [251, 130, 49],
      [320, 130, 40],
      [100, 150, 150],
    ].map(([left, top, width]) => ({ left: left!, top: top!, width: width!, height: 16 }));
    expect(fractionRects(boxes, page).map((rect) => rect.x * page.width + page.left)).toEqual([160, 320, 100]);
    expect(fractionRects(boxes, page)[0]!.width * page.width).toBeCloseTo(140);
  });

  it('turns the line boxes into fractions of the page, without empty or repeated boxes', () => {
    const boxes = [
      { left: 160, top: 130, width: 300, height: 16 },
      { left: 160, top: 130, width: 300, height: 16 },
      { left: 400, top: 146, width: 0, height: 16 },
      { left: 100, top: 150, width: 150, height: 8 },
    ];
    expect(fractionRects(boxes, page)).toEqual([
      { x: 0.1, y: 0.1, width: 0.5, height: 0.02 },
      { x: 0, y: 0.125, width: 0.25, height: 0.01 },
    ]);
    expect(selectionLocator(7, fractionRects(boxes, page))).toEqual({
      kind: 'pdf',
      page: 7,
      rects: [
        { x: 0.1, y: 0.1, width: 0.5, height: 0.02 },
        { x: 0, y: 0.125, width: 0.25, height: 0.01 },
      ],
    });
    expect(fractionRects(boxes, { ...page, width: 0 })).toEqual([]);
  });

  it('anchors the toolbar on the middle, top and bottom of a box', () => {
    expect(boxAnchor({ left: 100, top: 150, width: 150, height: 8 })).toEqual({ x: 175, y: 150, bottom: 158 });
  });

  const mark = { x: 0.2, y: 0.3, width: 0.2, height: 0.02 };
  it.each([
    ['inside', 0.3, 0.31, 'a'],
    ['on the left edge', 0.2, 0.31, 'a'],
    ['0.002 beside', 0.398 + 0.004, 0.31, 'a'],
    ['0.004 beside', 0.404, 0.31, null],
    ['0.004 above', 0.3, 0.296, null],
  ])('a tap %s a mark finds it: %s', (_where, fx, fy, found) => {
    expect(excerptAtPoint([excerpt('a', mark)], 3, fx, fy)?.id ?? null).toBe(found);
  });

  it('a tap finds the excerpt earlier in the map, and only on its own page', () => {
    const nodes = [excerpt('other-page', mark, 4), excerpt('first', mark), excerpt('second', mark)];
    expect(excerptAtPoint(nodes, 3, 0.3, 0.31)?.id).toBe('first');
    expect(excerptAtPoint(nodes, 5, 0.3, 0.31)).toBeNull();
  });

  it.each([
    ['half of the selection on the mark', { x: 0.3, y: 0.3, width: 0.2, height: 0.02 }, 'a'],
    ['four tenths on it', { x: 0.32, y: 0.3, width: 0.2, height: 0.02 }, null],
    ['all of it inside', { x: 0.25, y: 0.305, width: 0.05, height: 0.01 }, 'a'],
    ['beside it', { x: 0.5, y: 0.3, width: 0.1, height: 0.02 }, null],
  ])('a selection with %s reopens the excerpt: %s', (_case, selected, found) => {
    expect(excerptOverlapping([excerpt('a', mark)], 3, [selected])?.id ?? null).toBe(found);
  });

  it('any one rectangle of a selection that lies on a mark is enough', () => {
    const lines = [
      { x: 0.6, y: 0.1, width: 0.2, height: 0.02 },
      { x: 0.2, y: 0.3, width: 0.1, height: 0.02 },
    ];
    expect(excerptOverlapping([excerpt('a', mark)], 3, lines)?.id).toBe('a');
    expect(excerptOverlapping([excerpt('a', mark)], 3, [])).toBeNull();
  });
});

describe('region rectangles', () => {
  it.each([
    ['inside the page', { x: 160, y: 130 }, { x: 0.1, y: 0.1 }],
    ['left of and above the page', { x: 40, y: -20 }, { x: 0, y: 0 }],
    ['right of and below the page', { x: 900, y: 1000 }, { x: 1, y: 1 }],
  ])('a point %s becomes %o', (_where, point, fraction) => {
    expect(pageFraction(point, page)).toEqual(fraction);
  });

  it.each([
    ['drawn down and right', { x: 0.1, y: 0.2 }, { x: 0.4, y: 0.5 }, { x: 0.1, y: 0.2, width: 0.3, height: 0.3 }],
    ['drawn up and left', { x: 0.4, y: 0.5 }, { x: 0.1, y: 0.2 }, { x: 0.1, y: 0.2, width: 0.3, height: 0.3 }],
    ['1 % both ways', { x: 0.5, y: 0.5 }, { x: 0.51, y: 0.51 }, { x: 0.5, y: 0.5, width: 0.01, height: 0.01 }],
    ['0.5 % wide', { x: 0.5, y: 0.5 }, { x: 0.505, y: 0.7 }, null],
    ['0.5 % high', { x: 0.5, y: 0.5 }, { x: 0.7, y: 0.505 }, null],
    ['a point', { x: 0.5, y: 0.5 }, { x: 0.5, y: 0.5 }, null],
  ])('a drag %s gives %o', (_case, start, end, rect) => {
    const made = dragRect(start, end);
    if (rect === null) expect(made).toBeNull();
    else for (const [key, value] of Object.entries(rect)) expect(made?.[key as keyof typeof rect]).toBeCloseTo(value, 10);
  });

  it('a drag past the page edges stays on the page', () => {
    const start = pageFraction({ x: 400, y: 450 }, page);
    const end = pageFraction({ x: 2000, y: -300 }, page);
    expect(dragRect(start, end)).toEqual({ x: 0.5, y: 0, width: 0.5, height: 0.5 });
  });

  it('anchors its toolbar on the middle of the top edge, with the bottom below it', () => {
    expect(regionAnchor({ x: 0.1, y: 0.25, width: 0.5, height: 0.5 }, page)).toEqual({ x: 310, y: 250, bottom: 650 });
  });

  // The same page drawn again: zoomed by the buttons, by Ctrl+wheel, in a narrower pane, or scrolled.
  describe.each([
    ['zoomed in by half', { left: 40, top: 84, width: 900, height: 1200 }],
    ['zoomed out in a narrow pane', { left: 12, top: 96, width: 240, height: 320 }],
    ['scrolled up and left at the same size', { left: -250, top: -400, width: 600, height: 800 }],
  ])('a region dragged on the page, after the page is %s', (_case, redrawn) => {
    it('keeps its place on the page and its toolbar follows', () => {
      const rect = { x: 0.2, y: 0.25, width: 0.5, height: 0.25 };
      const anchor = regionAnchor(rect, redrawn);
      expect(anchor.x).toBeCloseTo(redrawn.left + 0.45 * redrawn.width, 10);
      expect(anchor.y).toBeCloseTo(redrawn.top + 0.25 * redrawn.height, 10);
      expect(anchor.bottom).toBeCloseTo(redrawn.top + 0.5 * redrawn.height, 10);
    });

    it('a toolbar anchored on the page lands on the same spot of it', () => {
      const kept = anchorInPage({ x: 400, y: 290, bottom: 330 }, page);
      expect(kept).toEqual({ x: 0.5, y: 0.3, bottom: 0.35 });
      const placed = anchorOnScreen(kept, redrawn);
      expect(placed.x).toBeCloseTo(redrawn.left + 0.5 * redrawn.width, 10);
      expect(placed.y).toBeCloseTo(redrawn.top + 0.3 * redrawn.height, 10);
      expect(placed.bottom).toBeCloseTo(redrawn.top + 0.35 * redrawn.height, 10);
    });
  });

  it.each([
    ['half by a quarter', { x: 0.25, y: 0.5, width: 0.5, height: 0.25 }, { x: 300, y: 800, width: 600, height: 400 }, { width: 600, height: 400 }],
    ['the whole page', { x: 0, y: 0, width: 1, height: 1 }, { x: 0, y: 0, width: 1200, height: 1600 }, { width: 675, height: 900 }],
    ['a wide strip', { x: 0, y: 0, width: 1, height: 0.0001 }, { x: 0, y: 0, width: 1200, height: 0.16 }, { width: 900, height: 1 }],
  ])('%s of a 1200 × 1600 canvas is read from %o and stored at %o', (_case, rect, source, size) => {
    const read = captureSource(rect, { width: 1200, height: 1600 });
    for (const [key, value] of Object.entries(source)) expect(read[key as keyof typeof source]).toBeCloseTo(value, 6);
    expect(captureSize(read)).toEqual(size);
  });

  it.each([
    ['a page wholly in view', [{ left: 0, top: 0, width: 2000, height: 2000 }], { x: 0, y: 0, width: 1, height: 1 }],
    ['a page scrolled half out above', [{ left: 0, top: 450, width: 2000, height: 2000 }], { x: 0, y: 0.5, width: 1, height: 0.5 }],
    [
      'a page cut by two boxes',
      [
        { left: 400, top: 0, width: 2000, height: 2000 },
        { left: 0, top: 0, width: 550, height: 450 },
      ],
      { x: 0.5, y: 0, width: 0.25, height: 0.5 },
    ],
    ['a page out of view', [{ left: 0, top: 900, width: 2000, height: 200 }], null],
  ])('the visible part of %s', (_case, clips, part) => {
    const seen = visiblePart(page, clips);
    if (part === null) expect(seen).toBeNull();
    else for (const [key, value] of Object.entries(part)) expect(seen?.[key as keyof typeof part]).toBeCloseTo(value, 10);
  });
});

describe('words and text points', () => {
  it.each([
    ['in the middle of a word', 'one example here', 6, 'example'],
    ['at the end of the text', 'one example', 40, 'example'],
    ['just after a word', 'one example, two', 11, 'example'],
    ['on a blank between blanks', 'one  two', 4, null],
    ['on punctuation at the start', '(one)', 0, null],
    ['digits and letters together', 'page 12b, top', 6, '12b'],
    ['a Han character alone', '中文字', 1, '文'],
    ['a Han character with Latin letters touching it', '中A文B字', 2, 'A文B'],
    ['a letter beyond the basic plane', 'x 𝐀𝐁 y', 3, '𝐀𝐁'],
    ['an emoji', 'a 🌤 b', 2, null],
  ])('%s', (_case, text, offset, word) => {
    const bounds = wordBounds(text, offset);
    expect(bounds && text.slice(bounds.start, bounds.end)).toBe(word);
  });

  it.each([
    ['inside', 15, 15, 0],
    ['beside', 33, 15, 13],
    ['beyond a corner', 23, 34, 5],
  ])('the distance from a point %s a character box', (_case, x, y, distance) => {
    expect(boxDistance({ left: 10, top: 10, right: 20, bottom: 30 }, x, y)).toBeCloseTo(distance, 10);
  });
});
