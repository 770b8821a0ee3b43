import { afterEach, describe, expect, it } from 'vitest';
import { acceptsReaderKey } from './readerKeys';
import { nudgeRegion, type NudgeKey } from './nudgeRegion';
import { createWheelPager, type WheelInput } from './wheelPager';
import { zoomByWheel } from './wheelZoom';

afterEach(() => {
  document.body.replaceChildren();
});

describe('acceptsReaderKey', () => {
  function keyOn(target: Element, init: KeyboardEventInit = {}): KeyboardEvent {
    let seen: KeyboardEvent | null = null;
    target.addEventListener('keydown', (event) => (seen = event as KeyboardEvent), { once: true });
    target.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true, ...init }));
    return seen!;
  }

  function place(html: string): Element {
    document.body.innerHTML = html;
    return document.querySelector('#target')!;
  }

  it.each([
    ['a key on the page', '<div><span id="target">text</span></div>', {}, true],
    ['Shift held', '<div id="target"></div>', { shiftKey: true }, true],
    ['Ctrl held', '<div id="target"></div>', { ctrlKey: true }, false],
    ['Alt held', '<div id="target"></div>', { altKey: true }, false],
    ['Meta held', '<div id="target"></div>', { metaKey: true }, false],
    ['typed in the note editor', '<form role="dialog"><textarea id="target"></textarea></form>', {}, false],
    ['typed in a field', '<input id="target">', {}, false],
    ['in a select', '<select id="target"></select>', {}, false],
    ['inside an editable element', '<div contenteditable="true"><b id="target">x</b></div>', {}, false],
    ['an editable element that is switched off', '<div contenteditable="false"><b id="target">x</b></div>', {}, true],
    ['inside a dialog', '<div role="dialog"><button id="target">x</button></div>', {}, false],
  ])('%s: %s', (_case, html, init, accepted) => {
    expect(acceptsReaderKey(keyOn(place(html), init))).toBe(accepted);
  });

  it('refuses every key while a dialog backdrop is open, and a key already handled', () => {
    const target = place('<p id="target"></p><div class="modal-backdrop"></div>');
    expect(acceptsReaderKey(keyOn(target))).toBe(false);
    document.querySelector('.modal-backdrop')!.remove();
    target.addEventListener('keydown', (event) => event.preventDefault(), { once: true });
    expect(acceptsReaderKey(keyOn(target))).toBe(false);
  });

  it('reads a key on a text node by its element', () => {
    const text = place('<p id="target">words</p>').firstChild!;
    const event = new KeyboardEvent('keydown', { key: 'ArrowLeft' });
    Object.defineProperty(event, 'target', { value: text });
    expect(acceptsReaderKey(event)).toBe(true);
  });
});

describe('nudgeRegion', () => {
  const whole = { x: 0, y: 0, width: 1, height: 1 };
  const nudge = (rect: Parameters<typeof nudgeRegion>[0], key: NudgeKey, shift = false, alt = false, visible = whole) =>
    nudgeRegion(rect, visible, 1000, 2000, key, shift, alt);

  it.each<NudgeKey>(['Enter', ' ', 'ArrowDown'])('starts a rectangle in the visible part with %j', (key) => {
    expect(nudge(null, key)).toEqual({ x: 0.1, y: 0.1, width: 0.6, height: 0.25 });
    const visible = { x: 0.2, y: 0.5, width: 0.5, height: 0.4 };
    const rect = nudge(null, key, false, false, visible);
    expect(rect.x).toBeCloseTo(0.25);
    expect(rect.y).toBeCloseTo(0.54);
    expect(rect.width).toBeCloseTo(0.3);
    expect(rect.height).toBeCloseTo(0.1);
  });

  const rect = { x: 0.5, y: 0.5, width: 0.2, height: 0.1 };
  it.each([
    ['ArrowRight moves 4 px right', 'ArrowRight', false, false, { ...rect, x: 0.504 }],
    ['Alt+ArrowRight moves 1 px right', 'ArrowRight', false, true, { ...rect, x: 0.501 }],
    ['ArrowUp moves 4 px up', 'ArrowUp', false, false, { ...rect, y: 0.498 }],
    ['Shift+ArrowRight widens', 'ArrowRight', true, false, { ...rect, width: 0.204 }],
    ['Shift+ArrowDown lengthens', 'ArrowDown', true, false, { ...rect, height: 0.102 }],
    ['Shift+Alt+ArrowLeft narrows by 1 px', 'ArrowLeft', true, true, { ...rect, width: 0.199 }],
    ['Enter keeps it', 'Enter', false, false, rect],
  ] as const)('%s', (_case, key, shift, alt, expected) => {
    const moved = nudge(rect, key, shift, alt);
    for (const side of ['x', 'y', 'width', 'height'] as const) expect(moved[side]).toBeCloseTo(expected[side], 10);
  });

  it('never makes a rectangle narrower than 8 px, nor wider than the visible right edge', () => {
    const narrow = nudge({ x: 0.2, y: 0.2, width: 0.01, height: 0.1 }, 'ArrowLeft', true);
    expect(narrow.width).toBeCloseTo(0.008);
    const wide = nudge({ x: 0.9, y: 0.2, width: 0.1, height: 0.1 }, 'ArrowRight', true);
    expect(wide.width).toBeCloseTo(0.1);
    const tall = nudge({ x: 0.2, y: 0.95, width: 0.1, height: 0.05 }, 'ArrowDown', true);
    expect(tall.height).toBeCloseTo(0.05);
  });

  it('keeps a moved rectangle inside the visible part; one wider than it sits at its left edge', () => {
    const visible = { x: 0.1, y: 0.2, width: 0.5, height: 0.5 };
    expect(nudge({ x: 0.1, y: 0.2, width: 0.2, height: 0.1 }, 'ArrowLeft', false, false, visible)).toMatchObject({
      x: 0.1,
    });
    expect(nudge({ x: 0.4, y: 0.6, width: 0.2, height: 0.1 }, 'ArrowDown', false, false, visible).y).toBeCloseTo(0.6);
    expect(nudge({ x: 0.3, y: 0.3, width: 0.8, height: 0.1 }, 'ArrowRight', false, false, visible).x).toBe(0.1);
  });
});

describe('wheel pager', () => {
  const wheel = (deltaY: number, extra: Partial<WheelInput> = {}): WheelInput => ({
    deltaX: 0,
    deltaY,
    deltaMode: 0,
    ctrlKey: false,
    ...extra,
  });

  it('turns one page per flick, and again after a pause', () => {
    const pager = createWheelPager(true);
    const pages = [0, 16, 32, 48, 64, 80].map((time) => pager(wheel(10), time).page);
    expect(pages).toEqual([0, 0, 1, 0, 0, 0]);
    expect(pager(wheel(10), 181)).toEqual({ handled: true, page: 0 });
    expect(pager(wheel(10), 197).page).toBe(0);
    expect(pager(wheel(10), 213).page).toBe(1);
  });

  it('turns back at once on a reversal, and again on a clearly stronger push', () => {
    const pager = createWheelPager(true);
    expect(pager(wheel(30), 0).page).toBe(1);
    expect(pager(wheel(-30), 10).page).toBe(-1);
    expect(pager(wheel(-5), 20).page).toBe(0);
    // 70 ms after the turn, more than 1.7 times the last event: a new burst.
    expect(pager(wheel(-40), 80).page).toBe(-1);
    expect(pager(wheel(-60), 100).page).toBe(0);
  });

  it.each([
    ['lines count 16 px each', wheel(2, { deltaMode: 1 }), { handled: true, page: 1 }],
    ['pages count 800 px each', wheel(-0.1, { deltaMode: 2 }), { handled: true, page: -1 }],
    ['Ctrl held is a zoom', wheel(100, { ctrlKey: true }), { handled: false, page: 0 }],
    ['a tiny movement', wheel(0.4), { handled: false, page: 0 }],
    ['a horizontal swipe', wheel(1, { deltaX: -40 }), { handled: true, page: -1 }],
  ])('%s', (_case, event, answer) => {
    expect(createWheelPager(true)(event, 0)).toEqual(answer);
  });

  it('ignores a vertical wheel unless vertical turns are allowed', () => {
    expect(createWheelPager()(wheel(100), 0)).toEqual({ handled: false, page: 0 });
    expect(createWheelPager()(wheel(10, { deltaX: 30 }), 0)).toEqual({ handled: true, page: 1 });
  });
});

describe('zoomByWheel', () => {
  it.each([
    [1, 100, Math.exp(-1)],
    [1, -100, Math.E],
    [2, 0, 2],
    [0.12, 100, 0.1],
    [9, -100, 10],
  ])('%d with delta %d gives %d, unrounded and within bounds', (value, delta, expected) => {
    expect(zoomByWheel(value, delta, 0.1, 10)).toBeCloseTo(expected, 12);
  });
});
