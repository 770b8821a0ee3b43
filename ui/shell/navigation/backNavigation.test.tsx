import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/react';
import { settle } from '../../testing/settle';
import { confirmAction } from '../../dialogs/appDialog';
import { closeTopmostDialog, isBackSwipe, useBackGesture } from './backNavigation';

describe('isBackSwipe', () => {
  it.each([
    [{ x: 28, y: 100 }, { x: 108, y: 139 }, true],
    [{ x: 28, y: 100 }, { x: 108, y: 140 }, false],
    [{ x: 29, y: 100 }, { x: 300, y: 100 }, false],
    [{ x: 0, y: 100 }, { x: 79, y: 100 }, false],
    [{ x: 0, y: 100 }, { x: 80, y: 61 }, true],
  ])('from %o to %o: %s', (start, end, expected) => {
    expect(isBackSwipe(start, end)).toBe(expected);
  });
});

describe('closeTopmostDialog', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  it('presses the Cancel of a queued prompt before the App dialog under it', async () => {
    const closeMenu = vi.fn();
    document.body.innerHTML = '<div class="modal-backdrop"><div class="dialog-header"><h2>Organize node</h2><button>×</button></div></div>';
    document.querySelector('.dialog-header button')!.addEventListener('click', closeMenu);
    const answer = confirmAction('Delete?');
    await settle();
    expect(closeTopmostDialog()).toBe(true);
    await settle();
    await expect(answer).resolves.toBe(false);
    expect(closeMenu).not.toHaveBeenCalled();
    expect(closeTopmostDialog()).toBe(true);
    expect(closeMenu).toHaveBeenCalledTimes(1);
  });

  it('answers false for a last backdrop without a close button, and never looks past it', () => {
    document.body.innerHTML =
      '<button aria-expanded="true">menu</button><div class="modal-backdrop"><button class="account-auth-close">×</button></div>';
    const menu = vi.fn();
    document.querySelector('button[aria-expanded]')!.addEventListener('click', menu);
    expect(closeTopmostDialog()).toBe(false);
    expect(menu).not.toHaveBeenCalled();
  });

  it('without a backdrop presses the last expanded menu button, else answers false', () => {
    document.body.innerHTML = '<button aria-expanded="true">a</button><button aria-expanded="true">b</button>';
    const pressed: string[] = [];
    for (const button of document.querySelectorAll('button')) button.addEventListener('click', () => pressed.push(button.textContent!));
    expect(closeTopmostDialog()).toBe(true);
    expect(pressed).toEqual(['b']);
    document.body.innerHTML = '<button aria-expanded="false">c</button>';
    expect(closeTopmostDialog()).toBe(false);
  });
});

describe('useBackGesture', () => {
  const phone = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile Safari/537.36';
  const desktop = 'Mozilla/5.0 (X11; Linux x86_64) Chrome/156.0';
  let handler: ReturnType<typeof vi.fn<() => void>>;

  function Gesture() {
    useBackGesture(handler);
    return <div>app<input aria-label="field" /><div className="workspace-divider" /></div>;
  }

  function swipe(target: Element, from = { x: 10, y: 200 }, to = { x: 120, y: 210 }) {
    fireEvent.touchStart(target, { touches: [{ clientX: from.x, clientY: from.y }] });
    fireEvent.touchEnd(target, { touches: [], changedTouches: [{ clientX: to.x, clientY: to.y }] });
  }

  function setScreen(userAgent: string, width: number, height: number) {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(userAgent);
    Object.assign(window, { innerWidth: width, innerHeight: height });
  }

  beforeEach(() => {
    handler = vi.fn<() => void>();
    vi.useFakeTimers();
    vi.setSystemTime(10_000);
  });

  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('takes one of two swipes 400 ms apart on a phone', () => {
    setScreen(phone, 390, 844);
    render(<Gesture />);
    swipe(document.body);
    vi.advanceTimersByTime(400);
    swipe(document.body);
    expect(handler).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(100);
    swipe(document.body);
    expect(handler).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['a desktop window', desktop, 1280, 800],
    ['a tablet-sized phone screen', phone, 800, 1280],
  ])('ignores swipes on %s', (_case, userAgent, width, height) => {
    setScreen(userAgent, width, height);
    render(<Gesture />);
    swipe(document.body);
    expect(handler).not.toHaveBeenCalled();
  });

  it('ignores swipes that start in a field, on the divider, or over selected text', () => {
    setScreen(phone, 390, 844);
    const { getByLabelText } = render(<Gesture />);
    swipe(getByLabelText('field'));
    swipe(document.querySelector('.workspace-divider')!);
    const selection = vi.spyOn(window, 'getSelection').mockReturnValue({ isCollapsed: false } as Selection);
    swipe(document.body);
    selection.mockRestore();
    expect(handler).not.toHaveBeenCalled();
  });
});
