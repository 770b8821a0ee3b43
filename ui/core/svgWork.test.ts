import { describe, expect, it } from 'vitest';
import { plainDrawing, styledDrawing, svgBombs, svgUrl, useBomb } from '../../e2e/fixtures/picture-bombs.mjs';
import { isShowablePicture, isShowablePictureFile } from './pictureSize';
import { largestSvgText } from './svgWork';

/** Each door a picture comes in by: a data URL as text and in base64 (a card, a cover, a pulled card), and a book's own file. */
const verdicts = (text: string) => [
  isShowablePicture(svgUrl(text)),
  isShowablePicture(svgUrl(text, true)),
  isShowablePictureFile(new TextEncoder().encode(text), 'image/svg+xml'),
];

describe('an SVG whose drawing costs without end is not shown, at any door', () => {
  it.each(Object.entries(svgBombs))('%s', (_name, text) => {
    expect(text.length).toBeLessThan(80_000);
    expect(verdicts(text)).toEqual([false, false, false]);
  });
});

describe('an SVG is shown when its drawing is bounded, and only then', () => {
  it.each([
    ['a drawing of 100 rectangles', plainDrawing(100)],
    ['a drawing of 2,000 rectangles', plainDrawing(2_000)],
    ['a styled drawing with a gradient, a symbol used 20 times and a marker', styledDrawing()],
    ['uses of uses within the bound (10^3)', useBomb(3, 10)],
  ])('%s', (_name, text) => {
    expect(verdicts(text)).toEqual([true, true, true]);
  });

  it.each([
    ['uses of uses just past the bound (10^4)', useBomb(4, 10), false],
    ['a drawing past the bound of elements', plainDrawing(6_000), false],
    ['a text longer than the bound, though plain', `${plainDrawing(10).slice(0, -6)}<!--${'a'.repeat(largestSvgText)}--></svg>`, false],
    ['a text that is not well formed', plainDrawing(10).slice(0, -3), false],
    ['a root that is not an SVG', '<html xmlns="http://www.w3.org/1999/xhtml"><svg xmlns="http://www.w3.org/2000/svg"/></html>', false],
  ])('%s', (_name, text, showable) => {
    expect(verdicts(text)).toEqual([showable, showable, showable]);
  });
});
