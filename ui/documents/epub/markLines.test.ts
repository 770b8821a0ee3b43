// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { evenMarkBoxes } from './markLines';

const box = (top: number, height: number, left = 0) => ({ left, top, width: 40, height });

describe('the boxes of a mark', () => {
  it.each([
    ['a line that begins with smaller inline code grows up to the line above, then down', [box(0, 20), box(23, 14)], [box(0, 20), box(20, 20)]],
    ['lines of plain text stay as they are', [box(0, 20), box(20, 20), box(40, 20)], [box(0, 20), box(20, 20), box(40, 20)]],
    ['a taller heading stays as it is', [box(0, 30), box(30, 20), box(50, 20)], [box(0, 30), box(30, 20), box(50, 20)]],
    ['code inside a line takes the height of the text beside it', [box(0, 20), box(3, 14, 50), box(0, 20, 90)], [box(0, 20), box(0, 20, 50), box(0, 20, 90)]],
    ['code alone on a line far below the text grows about its middle', [box(0, 20), box(40, 14)], [box(0, 20), box(37, 20)]],
    ['code alone on a line stops at the line below', [box(0, 20), box(23, 14), box(38, 20)], [box(0, 20), box(20, 18), box(38, 20)]],
    ['no boxes stay none', [], []],
  ])('%s', (_case, boxes, even) => {
    expect(evenMarkBoxes(boxes)).toEqual(even);
  });
});
