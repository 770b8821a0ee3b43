// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { toolbarPlacement } from './toolbarPlacement';

const canvas = { left: 100, top: 50, width: 800, height: 600 };
const toolbar = { width: 400, height: 52 };
const window = { width: 1280, height: 800 };

describe('toolbarPlacement', () => {
  it.each([
    {
      name: 'centred above the card',
      viewport: { x: 0, y: 0, zoom: 1 },
      card: { x: 300, y: 300, width: 220, height: 100 },
      place: { left: 100 + 410 - 200, top: 50 + 300 - 52 - 12 },
    },
    {
      name: 'through the viewport: pan and zoom',
      viewport: { x: 40, y: -20, zoom: 0.5 },
      card: { x: 300, y: 300, width: 220, height: 100 },
      place: { left: 100 + 40 + 205 - 200, top: 50 - 20 + 150 - 64 },
    },
    {
      name: 'a card at the top edge of the canvas gets it below',
      viewport: { x: 0, y: 0, zoom: 1 },
      card: { x: 300, y: 0, width: 220, height: 100 },
      place: { left: 310, top: 50 + 100 + 12 },
    },
    {
      name: 'an unmeasured card counts 220 by 92',
      viewport: { x: 0, y: 0, zoom: 1 },
      card: { x: 300, y: -30 },
      place: { left: 310, top: 50 - 30 + 92 + 12 },
    },
    {
      name: 'kept 12 px inside the left and bottom of the window',
      viewport: { x: 0, y: 0, zoom: 1 },
      card: { x: -200, y: 900, width: 220, height: 100 },
      place: { left: 12, top: 800 - 52 - 12 },
    },
    {
      name: 'kept 12 px inside the right edge of the window',
      viewport: { x: 0, y: 0, zoom: 1 },
      card: { x: 1200, y: 300, width: 220, height: 100 },
      place: { left: 1280 - 400 - 12, top: 286 },
    },
    {
      name: 'below a card far above the window it still stays 12 px from the top',
      viewport: { x: 0, y: 0, zoom: 1 },
      card: { x: 300, y: -900, width: 220, height: 100 },
      place: { left: 310, top: 12 },
    },
  ])('$name', ({ viewport, card, place }) => {
    expect(toolbarPlacement(canvas, viewport, card, toolbar, window)).toEqual(place);
  });

  it('hides while the canvas has no size', () => {
    const card = { x: 0, y: 0 };
    expect(toolbarPlacement({ ...canvas, width: 0 }, { x: 0, y: 0, zoom: 1 }, card, toolbar, window)).toBeNull();
    expect(toolbarPlacement({ ...canvas, height: 0 }, { x: 0, y: 0, zoom: 1 }, card, toolbar, window)).toBeNull();
  });
});
