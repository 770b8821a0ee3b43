import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { mapNode } from '../../excerpts/testing/nodes';
import { currentShortcutColors, recordColorUse, shortcutColorsKey } from '../../excerpts/shortcutColors';
import { emulateDevice, leaveDevice, resizeWindow, userAgents } from '../../testing/device';
import { settle } from '../../testing/settle';
import { ExcerptToolbar } from './ExcerptToolbar';
import { dictionaryPanelPlacement, floatingToolbarPlacement } from './floatingPlacement';
import { RegionToolbar } from './RegionToolbar';
import { SelectionToolbar } from './SelectionToolbar';

const viewport = { width: 1000, height: 700 };

describe('placement of the floating toolbars', () => {
  it.each([
    ['centred below the selection', { x: 500, y: 300, bottom: 320 }, 200, { left: 400, top: 330, width: 200 }],
    ['above it within 55 px of the bottom', { x: 500, y: 600, bottom: 650 }, 200, { left: 400, top: 550, width: 200 }],
    ['never above the top', { x: 500, y: 20, bottom: 690 }, 200, { left: 400, top: 8, width: 200 }],
    ['8 px from the left edge', { x: 10, y: 300, bottom: 320 }, 200, { left: 8, top: 330, width: 200 }],
    ['8 px from the right edge', { x: 990, y: 300, bottom: 320 }, 200, { left: 792, top: 330, width: 200 }],
    ['no wider than the window less 16 px', { x: 500, y: 300, bottom: 320 }, 1200, { left: 8, top: 330, width: 984 }],
  ])('%s', (_case, anchor, measured, placement) => {
    expect(floatingToolbarPlacement(anchor, measured, viewport)).toEqual(placement);
  });

  it.each([
    ['below with room for the panel', { x: 500, y: 300, bottom: 320 }, { left: 320, top: 332, width: 360 }],
    ['above within 260 px of the bottom', { x: 500, y: 400, bottom: 450 }, { left: 320, top: 148, width: 360 }],
    ['narrow windows', { x: 100, y: 100, bottom: 120 }, { left: 8, top: 132, width: 284 }],
  ])('dictionary panel: %s', (_case, anchor, placement) => {
    const narrow = _case === 'narrow windows' ? { width: 300, height: 700 } : viewport;
    expect(dictionaryPanelPlacement(anchor, narrow)).toEqual(placement);
  });
});

const selection = { quote: 'The quick brown fox', anchor: { x: 300, y: 200, bottom: 220 } };

beforeEach(() => {
  localStorage.removeItem(shortcutColorsKey);
  // The shortcut list is read once per page; start each test from the defaults.
  for (const color of ['pink', 'blue', 'green', 'yellow'] as const) recordColorUse(color);
  resizeWindow(1280, 900);
});

afterEach(() => {
  cleanup();
  leaveDevice();
  vi.useRealTimers();
});

function names(toolbar: HTMLElement): string[] {
  return within(toolbar)
    .getAllByRole('button')
    .map((button) => button.getAttribute('aria-label') ?? button.textContent ?? '');
}

describe('selection toolbar', () => {
  function renderToolbar(quote = selection.quote) {
    const props = { selection: { ...selection, quote }, onColor: vi.fn(), onNote: vi.fn(), onDictionary: vi.fn() };
    render(<SelectionToolbar {...props} />);
    return { props, toolbar: screen.getByRole('toolbar', { name: 'Selected-text actions' }) };
  }

  it('offers copy, the shortcut colours in their order, and a note; a colour is recorded as used before it is reported', () => {
    const { props, toolbar } = renderToolbar();
    expect(names(toolbar)).toEqual([
      'Copy selected text',
      'Add Yellow excerpt to the mind map',
      'Add Green excerpt to the mind map',
      'Add Blue excerpt to the mind map',
      'Add Pink excerpt to the mind map',
      'Create text note',
    ]);
    props.onColor.mockImplementation(() => {
      expect(currentShortcutColors().map((entry) => entry.color)).toContain('blue');
    });
    fireEvent.click(within(toolbar).getByRole('button', { name: 'Add Blue excerpt to the mind map' }));
    expect(props.onColor).toHaveBeenCalledWith('blue');
    fireEvent.click(within(toolbar).getByRole('button', { name: 'Create text note' }));
    expect(props.onNote).toHaveBeenCalled();
    expect(toolbar.style.left).toBe('160px');
    expect(toolbar.style.top).toBe('230px');
  });

  it('keeps the page selection on a mouse press, not on a touch press', () => {
    const { toolbar } = renderToolbar();
    fireEvent.pointerDown(toolbar, { pointerType: 'mouse' });
    expect(fireEvent.mouseDown(toolbar)).toBe(false);
    fireEvent.pointerDown(toolbar, { pointerType: 'touch' });
    expect(fireEvent.mouseDown(toolbar)).toBe(true);
  });

  it('shows a check after copying and a cross after a failed copy, each for 1800 ms', async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { toolbar } = renderToolbar();
    const copy = within(toolbar).getByRole('button', { name: 'Copy selected text' });
    fireEvent.click(copy);
    await settle();
    expect(writeText).toHaveBeenCalledWith('The quick brown fox');
    expect(copy.className).toContain('is-copied');
    expect(screen.getByRole('status').textContent).toBe('Copied');
    act(() => vi.advanceTimersByTime(1799));
    expect(copy.className).toContain('is-copied');
    act(() => vi.advanceTimersByTime(1));
    expect(copy.className).toBe('reader-action-icon');
    expect(screen.getByRole('status').textContent).toBe('');

    writeText.mockRejectedValue(new Error('refused'));
    Object.defineProperty(document, 'execCommand', { configurable: true, value: () => false });
    fireEvent.click(copy);
    await settle();
    expect(copy.className).toContain('is-copy-error');
    expect(screen.getByRole('status').textContent).toBe('Copy failed');
    Reflect.deleteProperty(navigator, 'clipboard');
  });

  it.each([
    ['the Linux host', { agent: userAgents.linux, host: true }, '“fox,”', false],
    ['a plain browser on a Mac', { agent: userAgents.mac, host: false }, '“fox,”', false],
    ['the macOS host, for two words', { agent: userAgents.mac, host: true }, 'brown fox', false],
    ['the macOS host, for one word', { agent: userAgents.mac, host: true }, '“fox,”', true],
  ])('the dictionary on %s', (_case, device, quote, offered) => {
    emulateDevice(device);
    const { props, toolbar } = renderToolbar(quote);
    const dictionary = within(toolbar).queryByRole('button', { name: 'Look up in system dictionary' });
    expect(Boolean(dictionary)).toBe(offered);
    if (dictionary) {
      expect(dictionary.textContent).toBe('Dictionary');
      fireEvent.click(dictionary);
      expect(props.onDictionary).toHaveBeenCalled();
    }
  });
});

describe('excerpt toolbar', () => {
  function renderToolbar(fields: Parameters<typeof mapNode>[3] = {}) {
    const node = mapNode('n', 'root', 0, { quote: 'fox', color: 'green', ...fields });
    const props = {
      selection,
      node,
      onColor: vi.fn(),
      onNote: vi.fn(),
      onAction: vi.fn(),
      onDictionary: vi.fn(),
      onRepeat: vi.fn(),
    };
    render(<ExcerptToolbar {...props} />);
    return { props, toolbar: screen.getByRole('toolbar', { name: 'Existing-excerpt actions' }) };
  }

  it('offers the node actions, the colours with the node’s own marked, and Capture again', () => {
    const { props, toolbar } = renderToolbar();
    expect(names(toolbar)).toEqual([
      'Change node title',
      'Color palette',
      'Edit tags',
      'Edit note',
      'Delete node',
      'Change to Yellow',
      'Change to Green',
      'Change to Blue',
      'Change to Pink',
      'Capture again',
    ]);
    expect(toolbar.querySelector('.selection-color.active')?.getAttribute('aria-label')).toBe('Change to Green');
    for (const [name, action] of [
      ['Change node title', 'edit'],
      ['Edit tags', 'tag'],
      ['Delete node', 'delete'],
    ]) {
      fireEvent.click(within(toolbar).getByRole('button', { name }));
      expect(props.onAction).toHaveBeenLastCalledWith(action);
    }
    fireEvent.click(within(toolbar).getByRole('button', { name: 'Edit note' }));
    expect(props.onNote).toHaveBeenCalled();
    fireEvent.click(within(toolbar).getByRole('button', { name: 'Change to Pink' }));
    expect(props.onColor).toHaveBeenCalledWith('pink');
    fireEvent.click(within(toolbar).getByRole('button', { name: 'Capture again' }));
    expect(props.onRepeat).toHaveBeenCalled();
  });

  it('opens the palette at the bottom centre of its button', () => {
    const { props, toolbar } = renderToolbar();
    const button = within(toolbar).getByRole('button', { name: 'Color palette' });
    button.getBoundingClientRect = () => DOMRect.fromRect({ x: 100, y: 40, width: 44, height: 40 });
    fireEvent.click(button);
    expect(props.onAction).toHaveBeenCalledWith('color', { x: 122, y: 80 });
  });

  it('marks no colour for a node whose colour was imported', () => {
    const { toolbar } = renderToolbar({ sourceColor: '#123456' });
    expect(toolbar.querySelector('.selection-color.active')).toBeNull();
  });
});

describe('region toolbar', () => {
  it('offers the colours as image excerpts without tooltips, and Cancel; presses on it go through', () => {
    const onColor = vi.fn();
    const onCancel = vi.fn();
    render(<RegionToolbar anchor={selection.anchor} onColor={onColor} onCancel={onCancel} />);
    const toolbar = screen.getByRole('toolbar', { name: 'Selected-region actions' });
    expect(names(toolbar)).toEqual([
      'Add Yellow image excerpt to the mind map',
      'Add Green image excerpt to the mind map',
      'Add Blue image excerpt to the mind map',
      'Add Pink image excerpt to the mind map',
      'Cancel',
    ]);
    expect(toolbar.querySelector('[title]')).toBeNull();
    expect(fireEvent.mouseDown(toolbar)).toBe(true);
    fireEvent.click(within(toolbar).getByRole('button', { name: 'Add Yellow image excerpt to the mind map' }));
    fireEvent.click(within(toolbar).getByRole('button', { name: 'Cancel' }));
    expect(onColor).toHaveBeenCalledWith('yellow');
    expect(onCancel).toHaveBeenCalled();
  });
});
