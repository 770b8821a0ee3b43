// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { boundsOf, fitViewport, revealViewport, type Rect } from './fitViewport';

const card = (x: number, y: number, height = 92): Rect => ({ x, y, width: 220, height });

describe('fitViewport', () => {
  // 1000 x 800 keeps 76 px free at the sides and 61 px above and below: 848 x 678 for the map.
  it.each([
    {
      name: 'one card shows at zoom 1, centred',
      all: card(0, 0),
      anchor: card(0, 0),
      size: [1000, 800],
      view: { x: 390, y: 354, zoom: 1 },
    },
    {
      name: 'a map that fits at 0.8 is shown whole and centred',
      all: { x: -100, y: -50, width: 1060, height: 500 },
      anchor: card(0, 0),
      size: [1000, 800],
      view: { x: 156, y: 240, zoom: 0.8 },
    },
    {
      // 306 px keeps 23 px free on each side: 260 / 400 is exactly the readable zoom.
      name: 'a map that fits at exactly 0.65 is still shown whole',
      all: { x: 0, y: 0, width: 400, height: 92 },
      anchor: card(0, 0),
      size: [306, 1000],
      view: { x: 23, y: 470.1, zoom: 0.65 },
    },
    {
      name: 'just below 0.65 the anchor card shows at the left, vertically centred',
      all: { x: 0, y: 0, width: 401, height: 92 },
      anchor: card(0, 0),
      size: [306, 1000],
      view: { x: 32, y: 460.9, zoom: 0.85 },
    },
    {
      name: 'a large map on a narrow canvas zooms to the canvas width less 64',
      all: { x: 0, y: 0, width: 5000, height: 9000 },
      anchor: card(10, 20, 100),
      size: [200, 400],
      view: { x: 32 - 10 * (136 / 220), y: 200 - 70 * (136 / 220), zoom: 136 / 220 },
    },
    {
      name: 'a very narrow canvas stops at zoom 0.2',
      all: { x: 0, y: 0, width: 5000, height: 9000 },
      anchor: card(10, 20),
      size: [100, 400],
      view: { x: 30, y: 200 - 66 * 0.2, zoom: 0.2 },
    },
    {
      name: 'the anchor is placed by its own position, not the whole map',
      all: { x: -3000, y: -3000, width: 9000, height: 9000 },
      anchor: card(650, -400),
      size: [1280, 800],
      view: { x: 32 - 650 * 0.85, y: 400 - (-400 + 46) * 0.85, zoom: 0.85 },
    },
  ])('$name', ({ all, anchor, size, view }) => {
    const result = fitViewport(all, anchor, size[0]!, size[1]!);
    expect(result).not.toBeNull();
    expect(result!.zoom).toBeCloseTo(view.zoom, 9);
    expect(result!.x).toBeCloseTo(view.x, 9);
    expect(result!.y).toBeCloseTo(view.y, 9);
  });

  it.each([
    [0, 800],
    [1000, 0],
    [-5, 800],
    [1000, Number.NaN],
  ])('gives nothing for a canvas of %s x %s', (width, height) => {
    expect(fitViewport(card(0, 0), card(0, 0), width, height)).toBeNull();
  });
});

describe('revealViewport', () => {
  // The map opened with its root alone, centred in a 512 x 800 canvas; children go 325 to the right.
  const opened = { x: 146, y: 354, zoom: 1 };
  it.each([
    { name: 'a card in view stays where it is', card: card(0, 0), view: opened, shifted: null },
    { name: 'a card past the right edge comes in by as much, and no more', card: card(325, 0), view: opened, shifted: { x: -57, y: 354 } },
    { name: 'a card above the top comes down below it', card: card(0, -400), view: opened, shifted: { x: 146, y: 424 } },
    { name: 'a card below and to the left comes up and right', card: card(-200, 400), view: opened, shifted: { x: 224, y: 284 } },
    { name: 'zoomed out, the shift counts in canvas pixels', card: card(650, 0), view: { x: 146, y: 354, zoom: 0.5 }, shifted: { x: 53, y: 354 } },
  ])('$name', ({ card: shown, view, shifted }) => {
    expect(revealViewport(shown, view, 512, 800)).toEqual(shifted && { ...shifted, zoom: view.zoom });
  });

  it('lowers the zoom for a card that cannot fit at it, just enough, and brings it in whole', () => {
    // 464 px of the 512 are free of the margins: a card 900 wide fits at 464 / 900.
    const shown = revealViewport({ x: 325, y: 0, width: 900, height: 92 }, opened, 512, 800)!;
    expect(shown.zoom).toBeCloseTo(464 / 900, 9);
    expect(shown.x + 325 * shown.zoom).toBeCloseTo(24, 9);
    expect(shown.y).toBe(354);
  });

  it('gives nothing for a canvas not laid out yet', () => {
    expect(revealViewport(card(325, 0), opened, 0, 0)).toBeNull();
  });
});

describe('boundsOf', () => {
  it('encloses every rectangle, negative positions included', () => {
    expect(boundsOf([card(0, 0), card(325, -60), card(325, 60, 140)])).toEqual({
      x: 0,
      y: -60,
      width: 545,
      height: 260,
    });
  });

  it('gives nothing for no rectangles', () => {
    expect(boundsOf([])).toBeNull();
  });
});
