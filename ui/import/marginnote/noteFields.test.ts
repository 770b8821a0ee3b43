// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { captureBox } from './areaCapture';
import { marginStyleColor } from './marginStyles';
import { normaliseSourceTitle, splitMindLinks } from './noteFields';
import { pageFractions, parseRectText, rectFromPoints } from './pdfLocators';

describe('MarginNote styles', () => {
  it.each([
    ['mbooks-annotation0', 'yellow', '#F5EF92'],
    ['mbooks-annotation3', 'pink', '#F59FA3'],
    ['MBOOKS-ANNOTATION7', 'pink', '#F50000'],
    ['mbooks-annotation9', 'green', '#007737'],
    ['mbooks-annotationa', 'blue', '#003A9A'],
    ['mbooks-annotation12', 'blue', '#A6C4DC'],
    ['mbooks-annotation0D', 'yellow', '#D1CCBC'],
    ['mbooks-annotationF', 'pink', '#BB93C1'],
  ])('%s is %s, drawn %s', (style, color, sourceColor) => {
    expect(marginStyleColor(style)).toEqual({ color, sourceColor, sourceStyle: style });
  });

  it.each([['mbooks-annotation-1'], ['mbooks-annotationG'], ['mbooks-annotation3f'], ['mbooks-annotation'], [' mbooks-annotation1'], [7], [null]])('%s has no colour', (style) => {
    expect(marginStyleColor(style)).toBeUndefined();
  });
});

describe('matching and linking notes', () => {
  it.each(['My Book.pdf', 'docs/my-book.PDF', 'My Book (3).pdf', 'Ｍｙ Ｂｏｏｋ.epub', 'My book'])('%s matches the title "My book"', (name) => {
    expect(normaliseSourceTitle(name)).toBe('mybook');
  });

  it('keeps children in order, dropping empty pieces and repeats', () => {
    expect(splitMindLinks('b||c|b|')).toEqual(['b', 'c']);
    expect(splitMindLinks(5)).toEqual([]);
  });
});

describe('PDF places', () => {
  it.each<[unknown, number[] | undefined]>([
    ['{{10, 20.5}, {30, 40}}', [10, 20.5, 30, 40]],
    ['{{-1, 2}, {3, 4}}', [-1, 2, 3, 4]],
    ['{{1, 2}, {3}}', undefined],
    ['{{1, 2}, {3, 4}, 5}', undefined],
    [42, undefined],
  ])('the rect text %s gives %s', (text, rect) => {
    expect(parseRectText(text)).toEqual(rect);
  });

  it('boxes the start and end points only when each is two finite numbers', () => {
    expect(rectFromPoints('100,700', '300,680')).toEqual([100, 680, 200, 20]);
    expect(rectFromPoints('1,2,3', '4,5')).toBeUndefined();
    expect(rectFromPoints('1,x', '4,5')).toBeUndefined();
    expect(rectFromPoints(null, '4,5')).toBeUndefined();
  });

  it('maps a rect through a page turned by 90 degrees into a proper box, and drops an empty one', () => {
    // A 600 x 800 page turned by 90 degrees: viewport 800 wide, 600 high.
    const turned = [0, 1, 1, 0, 0, 0] as const;
    expect(pageFractions([100, 680, 200, 20], turned, { width: 800, height: 600 })).toEqual({ x: 680 / 800, y: 100 / 600, width: 20 / 800, height: 200 / 600 });
    expect(pageFractions([100, 680, 0, 20], turned, { width: 800, height: 600 })).toBeUndefined();
  });

  it('keeps an area capture inside its page canvas', () => {
    expect(captureBox({ x: 0.5, y: 0.25, width: 0.25, height: 0.5 }, { width: 400, height: 800 })).toEqual({ x: 200, y: 200, width: 100, height: 400 });
    expect(captureBox({ x: 0.9, y: -1, width: 1e9, height: 1e9 }, { width: 400, height: 800 })).toEqual({ x: 360, y: 0, width: 40, height: 800 });
    expect(captureBox({ x: 2, y: 0, width: 1, height: 1 }, { width: 400, height: 800 })).toBeUndefined();
  });
});
