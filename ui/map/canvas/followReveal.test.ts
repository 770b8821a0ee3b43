// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { Rect, Viewport } from './fitViewport';
import { followFor, followReveal, type Reveal } from './followReveal';

// A 512 x 600 canvas at zoom 1: a new image card was brought in just above
// the lower edge (its bottom at 576, the margin's line), before its picture loaded.
const width = 512;
const height = 600;
const view: Viewport = { x: 0, y: 100, zoom: 1 };
const measured: Rect = { x: 200, y: 384, width: 220, height: 92 };
const revealed: Reveal = { id: 'image', card: measured, view, at: 1000, grown: false };
const grown = (by: number): Rect => ({ ...measured, height: measured.height + by });

describe('followReveal', () => {
  const fitting = 552 / 1092;
  it.each([
    { name: 'a card that grows past the lower edge comes up by its growth, and no more', card: grown(160), moved: { x: 0, y: -60, zoom: 1 } },
    { name: 'a card taller than the canvas is brought in whole at a lower zoom', card: grown(1000), moved: { x: 0, y: 24 - 384 * fitting, zoom: fitting } },
    { name: 'a card still wholly in view after growing leaves the view', card: { ...measured, y: 100, height: 150 }, moved: null },
  ])('$name', ({ card, moved }) => {
    const result = followReveal(revealed, card, view, 1400, width, height);
    if (moved === null) expect(result.view).toBeNull();
    else {
      expect(result.view!.zoom).toBeCloseTo(moved.zoom, 9);
      expect(result.view!.x).toBeCloseTo(moved.x, 9);
      expect(result.view!.y).toBeCloseTo(moved.y, 9);
    }
    // What is followed next is the card as shown now, in the view this step left, from the same start.
    expect(result.next).toEqual({ id: 'image', card, view: result.view ?? view, at: 1000, grown: true });
  });

  it('leaves the view to a card that only moved, and follows where the layout moves it once it has grown', () => {
    const lower = { ...measured, y: measured.y + 50 };
    const moved = followReveal(revealed, lower, view, 1400, width, height);
    expect(moved).toEqual({ next: { ...revealed, card: lower }, view: null });
    const grew = followReveal(revealed, grown(40), view, 1400, width, height);
    expect(grew.view).toEqual({ x: 0, y: 60, zoom: 1 });
    const roomMade = { ...grown(40), y: measured.y + 50 };
    expect(followReveal(grew.next, roomMade, grew.view!, 1500, width, height).view).toEqual({ x: 0, y: 10, zoom: 1 });
  });

  it.each([
    { name: 'a card whose box did not change leaves the view and stays followed', card: measured, now: 1400, next: revealed },
    { name: 'a card that grows after the while is left to the reader', card: grown(160), now: 1000 + followFor + 1, next: null },
    { name: 'a card no longer shown ends the following', card: null, now: 1400, next: null },
  ])('$name', ({ card, now, next }) => {
    expect(followReveal(revealed, card, view, now, width, height)).toEqual({ next, view: null });
  });

  it.each([
    ['panned', { x: 0, y: 40, zoom: 1 }],
    ['zoomed', { x: 0, y: 100, zoom: 0.9 }],
  ])('a reader who %s after the reveal keeps the view, and the card is no longer followed', (_how, theirs) => {
    expect(followReveal(revealed, grown(160), theirs, 1400, width, height)).toEqual({ next: null, view: null });
  });

  it('follows a card that grows twice from the view its own last reveal left, within the first reveal’s while', () => {
    const first = followReveal(revealed, grown(80), view, 1200, width, height);
    expect(first.view).toEqual({ x: 0, y: 20, zoom: 1 });
    const second = followReveal(first.next, grown(160), first.view!, 1900, width, height);
    expect(second.view).toEqual({ x: 0, y: -60, zoom: 1 });
    expect(second.next?.at).toBe(1000);
    expect(followReveal(second.next, grown(240), second.view!, 1000 + followFor + 1, width, height).next).toBeNull();
  });

  it('has nothing to follow before any reveal', () => {
    expect(followReveal(null, measured, view, 1400, width, height)).toEqual({ next: null, view: null });
  });
});
