import { describe, expect, it } from 'vitest';
import { createCanvasPool } from './canvasPool';

function counting() {
  const made: HTMLCanvasElement[] = [];
  const pool = createCanvasPool(() => {
    const canvas = document.createElement('canvas');
    made.push(canvas);
    return canvas;
  }, 2);
  return { pool, made };
}

const size = (canvas: HTMLCanvasElement) => [canvas.width, canvas.height];

describe('the page canvas pool', () => {
  it.each([
    { name: 'the same size takes the spare of that size', given: [[800, 1000], [600, 700]], take: [600, 700], reused: 1 },
    { name: 'another size takes a spare and resizes it', given: [[800, 1000]], take: [500, 500], reused: 0 },
    { name: 'no spare makes a new canvas', given: [], take: [800, 1000], reused: null },
  ])('$name', ({ given, take, reused }) => {
    const { pool, made } = counting();
    const spares = given.map(([width, height]) => pool.take(width!, height!));
    for (const spare of spares) pool.giveBack(spare);
    const taken = pool.take(take[0]!, take[1]!);
    expect(size(taken)).toEqual(take);
    if (reused === null) expect(made).toHaveLength(1);
    else expect(taken).toBe(spares[reused]);
    expect(pool.spares).toBe(Math.max(0, given.length - 1));
  });

  it('takes a canvas given back out of the page, and empties those beyond its spares at once', () => {
    const { pool } = counting();
    const shown = [pool.take(800, 1000), pool.take(800, 1000), pool.take(800, 1000)];
    const page = document.createElement('div');
    page.append(...shown);
    for (const canvas of shown) pool.giveBack(canvas);
    expect(page.children).toHaveLength(0);
    expect(shown.map(size)).toEqual([
      [800, 1000],
      [800, 1000],
      [0, 0],
    ]);
    // Given back twice, a spare is still only one.
    pool.giveBack(shown[0]!);
    expect(pool.spares).toBe(2);
    const again = [pool.take(800, 1000), pool.take(800, 1000), pool.take(800, 1000)];
    expect(new Set(again).size).toBe(3);
  });

  it('hands a spare back without the size its last page gave it in CSS pixels', () => {
    const { pool } = counting();
    const canvas = pool.take(800, 1000);
    canvas.style.width = '400px';
    pool.giveBack(canvas);
    expect(pool.take(800, 1000).getAttribute('style')).toBeNull();
  });
});
