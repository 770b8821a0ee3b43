import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cardColors, highlightCss, highlightMark, highlightPalette, isPaletteKey, nodeColors } from './palette';
import type { PaletteKey } from './palette';

describe('node colours', () => {
  it.each([
    ['no colour: the yellow entry', {}, { label: 'Yellow', fill: '#fff4a8', strong: '#f0ce49' }],
    ['a palette key', { color: 'darkBlue' }, { label: 'Dark blue', fill: '#0643b0', strong: '#0643b0' }],
    ['a key this version does not know: the default', { color: 'teal' }, { label: 'Yellow', fill: '#fff4a8', strong: '#f0ce49' }],
    ['a dark imported colour: a pale fill, halves rounded up', { color: 'red', sourceColor: '#2060A0' }, { label: 'Red', fill: '#bccfe3', strong: '#2060A0' }],
    ['a light imported colour: fill and strong alike', { sourceColor: '#8c8c8c' }, { label: 'Yellow', fill: '#8c8c8c', strong: '#8c8c8c' }],
    ['an imported colour that is not six hex digits: ignored', { color: 'green', sourceColor: '#abc' }, { label: 'Green', fill: '#bdf5c4', strong: '#79ca8a' }],
  ])('%s', (_case, node, expected) => {
    expect(nodeColors(node)).toEqual(expected);
  });

  it('keeps the 16 keys in palette order and recognises only them', () => {
    expect(highlightPalette.map((entry) => entry.key)).toEqual([
      'yellow', 'green', 'blue', 'pink', 'brightYellow', 'lime', 'cyan', 'red',
      'orange', 'darkGreen', 'darkBlue', 'darkRed', 'white', 'lightGray', 'gray', 'purple',
    ]);
    expect([isPaletteKey('lime'), isPaletteKey('Lime'), isPaletteKey(3)]).toEqual([true, false, false]);
  });

  it('gives white ink on exactly the six dark palette fills', () => {
    const white = highlightPalette.filter((entry) => cardColors({ color: entry.key }, false).ink === '#fff').map((entry) => entry.key);
    expect(white).toEqual(['lime', 'cyan', 'red', 'darkGreen', 'darkBlue', 'darkRed']);
  });

  it.each([
    ['a root card without a colour', {}, true, { fill: '#b7dcf7', strong: '#80b9de' }],
    ['another card without a colour: green', {}, false, { fill: '#bdf5c4', strong: '#79ca8a' }],
    ['a card with a colour of its own', { color: 'pink' }, true, { fill: '#ffbfd1', strong: '#e88eaa' }],
  ])('card colours: %s', (_case, node, root, expected) => {
    expect(cardColors(node, root)).toMatchObject(expected);
  });
});

describe('marks', () => {
  it.each([
    ['text, default style', {}, { background: '#f0ce4980' }],
    ['text, underline with fill', { highlightStyle: 'fill-underline' as const }, { background: '#f0ce4980', borderBottom: '2px solid #f0ce49', borderRadius: 0 }],
    ['image, default style', { image: 'data:' }, { background: '#f0ce4925', border: '2px solid #f0ce49' }],
    ['image, underline only', { image: 'data:', highlightStyle: 'underline' as const }, { background: 'transparent', border: '0 solid transparent', borderBottom: '2px solid #f0ce49', borderRadius: 0 }],
  ])('%s', (_case, node, expected) => {
    expect(highlightCss(node)).toEqual(expected);
  });

  it('fills unless underlined only', () => {
    expect(highlightMark({ color: 'cyan', highlightStyle: 'underline' })).toEqual({ color: '#00b9ef', fill: false, underline: true });
  });
});

describe('shortcut colours', () => {
  type Module = typeof import('./shortcutColors');
  let shortcuts: Module;

  beforeEach(async () => {
    localStorage.clear();
    vi.resetModules();
    shortcuts = await import('./shortcutColors');
  });
  afterEach(() => vi.restoreAllMocks());

  const list = (...entries: [string, number][]) => entries.map(([color, used]) => ({ color, used }));

  it('replaces the least recently used colour, the later one on a tie, and keeps a colour in use in place', () => {
    let colors = shortcuts.nextShortcutColors(shortcuts.defaultShortcutColors, 'orange');
    expect(colors).toEqual(list(['yellow', 0], ['green', 0], ['blue', 0], ['orange', 1]));
    colors = shortcuts.nextShortcutColors(colors, 'blue');
    expect(colors).toEqual(list(['yellow', 0], ['green', 0], ['blue', 2], ['orange', 1]));
    colors = shortcuts.nextShortcutColors(colors, 'red');
    expect(colors).toEqual(list(['yellow', 0], ['red', 3], ['blue', 2], ['orange', 1]));
  });

  it('replaces pink, blue, green and yellow in that order from the defaults', () => {
    let colors = [...shortcuts.defaultShortcutColors];
    for (const color of ['red', 'lime', 'cyan', 'gray'] as PaletteKey[]) colors = shortcuts.nextShortcutColors(colors, color);
    expect(colors.map((entry) => entry.color)).toEqual(['gray', 'cyan', 'lime', 'red']);
  });

  it.each([
    ['nothing stored', null],
    ['text that is no JSON', '{'],
    ['three entries', JSON.stringify(list(['red', 1], ['blue', 2], ['lime', 3]))],
    ['a duplicate colour', JSON.stringify(list(['red', 1], ['red', 2], ['lime', 3], ['gray', 0]))],
    ['a key that is not in the palette', JSON.stringify(list(['teal', 1], ['blue', 2], ['lime', 3], ['gray', 0]))],
    ['a negative stamp', JSON.stringify(list(['red', -1], ['blue', 2], ['lime', 3], ['gray', 0]))],
    ['a stamp that is not whole', JSON.stringify(list(['red', 1.5], ['blue', 2], ['lime', 3], ['gray', 0]))],
  ])('falls back to the defaults for %s', (_case, text) => {
    expect(shortcuts.parseShortcutColors(text)).toEqual(shortcuts.defaultShortcutColors);
  });

  it('keeps a valid stored list', () => {
    const stored = list(['red', 1], ['blue', 2], ['lime', 3], ['gray', 0]);
    expect(shortcuts.parseShortcutColors(JSON.stringify(stored))).toEqual(stored);
  });

  it('records a use, stores it and tells subscribers; a refused write still changes the list', () => {
    const heard = vi.fn();
    shortcuts.subscribeShortcutColors(heard);
    shortcuts.recordColorUse('purple');
    expect(JSON.parse(localStorage.getItem(shortcuts.shortcutColorsKey)!)).toEqual(shortcuts.currentShortcutColors());
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    shortcuts.recordColorUse('gray');
    expect(shortcuts.currentShortcutColors().map((entry) => entry.color)).toEqual(['yellow', 'green', 'gray', 'purple']);
    expect(heard).toHaveBeenCalledTimes(2);
  });
});
