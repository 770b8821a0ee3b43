// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { canvasSize, pagePixelRatio, pageScale } from '../../documents/pdf/pageScale';
import {
  aspectChanged,
  initialListTop,
  keptScrollTop,
  pageAtOffset,
  pageSlotOffsets,
  visiblePageWindow,
} from './pageSlots';
import { positionOf, startPage } from './readingPlace';
import { pinchZoom, zoomIn, zoomOut } from './zoomSteps';

describe('zoom steps', () => {
  it.each([
    [1, 1.05, 0.95],
    [9.98, 10, 9.93],
    [0.12, 0.17, 0.1],
    [0.368, 0.42, 0.32],
    [10, 10, 9.95],
    [0.1, 0.15, 0.1],
  ])('from %d: in %d, out %d, in hundredths and within bounds', (zoom, inward, outward) => {
    expect(zoomIn(zoom)).toBe(inward);
    expect(zoomOut(zoom)).toBe(outward);
  });

  it.each([
    [1, 1.5, 1.5],
    [2, 0.333, 0.67],
    [0.5, 0.01, 0.1],
    [4, 4, 10],
  ])('a pinch from %d scaled by %d settles on %d', (start, preview, zoom) => {
    expect(pinchZoom(start, preview)).toBe(zoom);
  });
});

describe('page scale and canvas pixels', () => {
  const letter = { width: 612, height: 792 };
  it.each([
    ['fits the height of a tall view', { width: 1000, height: 700 }, 1, true, 700 / 792],
    ['fits the width of a narrow view', { width: 400, height: 900 }, 1, true, 400 / 612],
    ['is zoomed after fitting', { width: 400, height: 900 }, 2, true, 800 / 612],
    ['never fits beyond 3 before the zoom', { width: 4000, height: 4000 }, 2, true, 6],
    ['a page of the list fits the width only', { width: 1000, height: 300 }, 1, false, 1000 / 612],
    ['never below 0.01', { width: 612, height: 792 }, 0.001, true, 0.01],
    ['an unmeasured view counts 1 px', { width: 0, height: 0 }, 10, true, 10 / 792],
  ])('%s', (_case, view, zoom, fitHeight, scale) => {
    expect(pageScale(letter, view, zoom, fitHeight)).toBeCloseTo(scale, 10);
  });

  it.each([
    ['two device pixels at most', { width: 600, height: 800 }, 3, 2, { width: 1200, height: 1600 }],
    ['the device ratio when small', { width: 600, height: 800 }, 1.5, 1.5, { width: 900, height: 1200 }],
    ['no ratio given counts 1', { width: 600, height: 800 }, undefined, 1, { width: 600, height: 800 }],
    ['6,000,000 pixels at most', { width: 2000, height: 3000 }, 2, 1, { width: 2000, height: 3000 }],
    ['4096 pixels on a side at most', { width: 500, height: 4096 }, 2, 1, { width: 500, height: 4096 }],
  ])('pixel ratio: %s', (_case, page, device, ratio, pixels) => {
    const actual = pagePixelRatio(page, device);
    expect(actual).toBeCloseTo(ratio, 10);
    expect(canvasSize(page, actual)).toEqual(pixels);
  });

  it('keeps a huge zoomed page within the canvas limits', () => {
    const page = { width: 6120, height: 7920 };
    const size = canvasSize(page, pagePixelRatio(page, 2));
    expect(size.width * size.height).toBeLessThanOrEqual(6_000_000);
    expect(Math.max(size.width, size.height)).toBeLessThanOrEqual(4096);
    expect(canvasSize({ width: 0.2, height: 0.3 }, 1)).toEqual({ width: 1, height: 1 });
  });
});

describe('slots of the continuous list', () => {
  it('stack each page at the list width and zoom with a 20 px gap, unmeasured pages borrowing the default', () => {
    const aspects = new Map([[2, 0.5]]);
    expect(pageSlotOffsets(3, 100, 2, aspects, 1.5)).toEqual([0, 320, 440, 760]);
    expect(pageSlotOffsets(1, 100, 1, new Map(), 1.414)[1]).toBeCloseTo(161.4, 10);
    expect(pageSlotOffsets(2, 0, 1, new Map(), 1.414)).toEqual([0, 21, 42]);
  });

  const offsets = [0, 320, 440, 760];
  it.each([
    [-50, 1],
    [0, 1],
    [299, 1],
    [300, 1],
    [319.9, 1],
    [320, 2],
    [430, 2],
    [440, 3],
    [5000, 3],
  ])('y %d lies on page %d', (y, page) => {
    expect(pageAtOffset(offsets, y)).toBe(page);
  });

  it('maps every y of a one-page document to page 1', () => {
    const single = pageSlotOffsets(1, 500, 1, new Map(), 1.414);
    for (const y of [-1, 0, 300, 10_000]) expect(pageAtOffset(single, y)).toBe(1);
  });

  it('renders a view height above and below, with the current page a quarter (at most 180 px) down', () => {
    const even = Array.from({ length: 101 }, (_, index) => index * 1000);
    expect(visiblePageWindow(even, 5000, 1000)).toEqual({ start: 5, end: 8, current: 6 });
    expect(visiblePageWindow(even, 4800, 400)).toEqual({ start: 5, end: 6, current: 5 });
    expect(visiblePageWindow(even, 0, 900)).toEqual({ start: 1, end: 2, current: 1 });
    expect(visiblePageWindow(even, 99_500, 900).end).toBe(100);
  });

  it('starts a list opened at page 50 where page 50 would be before anything is measured', () => {
    expect(initialListTop(50, 800, 1)).toBeCloseTo(49 * (800 * 1.414 + 20));
    expect(initialListTop(1, 800, 1)).toBe(0);
    expect(initialListTop(0, 800, 1)).toBe(0);
  });

  it('keeps the same fraction of the current page in view when the slots change', () => {
    const before = pageSlotOffsets(100, 800, 1, new Map(), 1.414);
    const top = before[49]! + 0.3 * (before[50]! - before[49]!);
    const zoomed = pageSlotOffsets(100, 800, 1.5, new Map(), 1.414);
    expect(keptScrollTop(before, zoomed, top)).toBeCloseTo(zoomed[49]! + 0.3 * (zoomed[50]! - zoomed[49]!), 6);
    const measured = pageSlotOffsets(100, 800, 1, new Map([[10, 1.294]]), 1.294);
    expect(pageAtOffset(measured, keptScrollTop(before, measured, top))).toBe(50);
  });

  it.each([
    [undefined, 1.414, true],
    [1.414, 1.4145, false],
    [1.414, 1.4151, true],
    [1.294, 1.2931, false],
  ])('a measured aspect replaces %s with %d: %s', (stored, measured, replaces) => {
    expect(aspectChanged(stored, measured)).toBe(replaces);
  });
});

describe('reading place', () => {
  it.each([
    ['', 1],
    [null, 1],
    [undefined, 1],
    ['7', 7],
    ['0', 1],
    ['-3', 1],
    ['abc', 1],
    ['12', 12],
  ])('a saved position %j opens on page %d', (position, page) => {
    expect(startPage(position)).toBe(page);
  });

  it('reports the page as text with its share of the document, none before the document is open', () => {
    expect(positionOf(12, 48)).toEqual({ position: '12', progress: 0.25 });
    expect(positionOf(3, 0)).toEqual({ position: '3', progress: null });
  });
});
