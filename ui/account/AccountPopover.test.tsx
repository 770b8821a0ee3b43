import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AccountPopover, type AccountPopoverProps } from './AccountPopover';

afterEach(cleanup);

function renderPopover(props: Partial<AccountPopoverProps> = {}) {
  const actions = { onSettings: vi.fn(), onSignOut: vi.fn(), onSignIn: vi.fn() };
  const view = render(
    <div>
      <button type="button">outside</button>
      <AccountPopover syncStatus="synced" {...actions} {...props} />
    </div>,
  );
  return { ...view, ...actions };
}

const avatarButton = () => screen.getByRole('button', { name: 'Open account menu' });
const popover = () => screen.queryByRole('dialog', { name: 'My account' });

describe('AccountPopover focus and keyboard', () => {
  it('opens with the focus on the popover, names it while open, and closes on a second press', async () => {
    const user = userEvent.setup();
    renderPopover();
    const button = avatarButton();
    expect(button!.getAttribute('aria-expanded')).toBe('false');
    expect(button!.hasAttribute('aria-controls')).toBe(false);
    expect(button!.getAttribute('aria-haspopup')).toBe('dialog');
    expect(button!.getAttribute('title')).toBe('My account');

    await user.click(button);
    const shown = popover()!;
    expect(document.activeElement).toBe(shown);
    expect(button!.getAttribute('aria-expanded')).toBe('true');
    expect(button!.getAttribute('aria-controls')).toBe(shown.id);
    expect(button!.classList.contains('active')).toBe(true);
    expect(shown!.getAttribute('tabindex')).toBe('-1');

    await user.click(button);
    expect(popover()).toBeNull();
    expect(button!.classList.contains('active')).toBe(false);
  });

  it('takes Escape before any other listener, keeps its default, and gives the focus back to the avatar button', async () => {
    const user = userEvent.setup();
    renderPopover();
    await user.click(avatarButton());
    const heard = vi.fn();
    document.addEventListener('keydown', heard);
    window.addEventListener('keydown', heard, true);
    try {
      const escape = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
      act(() => void popover()!.dispatchEvent(escape));
      expect(escape.defaultPrevented).toBe(true);
      expect(heard).toHaveBeenCalledTimes(1); // the window's capture runs first; nothing after the popover
      expect(popover()).toBeNull();
      expect(document.activeElement).toBe(avatarButton());

      // Closed, Escape is none of its business.
      const later = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
      act(() => void document.body.dispatchEvent(later));
      expect(later.defaultPrevented).toBe(false);
      expect(heard).toHaveBeenCalledTimes(3);
    } finally {
      document.removeEventListener('keydown', heard);
      window.removeEventListener('keydown', heard, true);
    }
  });

  it('closes on a press outside its anchor or when the focus leaves it, without taking the focus back', async () => {
    const user = userEvent.setup();
    renderPopover();
    await user.click(avatarButton());
    fireEvent.pointerDown(popover()!);
    expect(popover()).not.toBeNull();
    fireEvent.pointerDown(screen.getByText('outside'));
    expect(popover()).toBeNull();

    await user.click(avatarButton());
    act(() => screen.getByText('outside').focus());
    expect(popover()).toBeNull();
    expect(document.activeElement).toBe(screen.getByText('outside'));
  });

  it.each([
    ['Account settings', 'onSettings', true],
    ['Sign out', 'onSignOut', true],
    ['Sign in for cloud sync', 'onSignIn', false],
  ] as const)('"%s" closes the menu, focuses the avatar button, then runs %s', async (label, action, signedIn) => {
    const user = userEvent.setup();
    const view = renderPopover({ signedIn });
    await user.click(avatarButton());
    view[action].mockImplementation(() => {
      expect(popover()).toBeNull();
      expect(document.activeElement).toBe(avatarButton());
    });
    await user.click(screen.getByRole('button', { name: label }));
    expect(view[action]).toHaveBeenCalledTimes(1);
  });

  it('signed out without a sign-in action, the last entry opens the settings', async () => {
    const user = userEvent.setup();
    const onSettings = vi.fn();
    render(<AccountPopover signedIn={false} syncStatus="local" onSettings={onSettings} onSignOut={() => {}} />);
    await user.click(avatarButton());
    await user.click(screen.getByRole('button', { name: 'Sign in for cloud sync' }));
    expect(onSettings).toHaveBeenCalledTimes(1);
  });

  it('lets the update entry close the menu and return the focus when it opens', async () => {
    const user = userEvent.setup();
    renderPopover({
      updateEntry: (onOpen) => (
        <button type="button" onClick={onOpen}>
          Check for updates
        </button>
      ),
    });
    await user.click(avatarButton());
    await user.click(screen.getByRole('button', { name: 'Check for updates' }));
    expect(popover()).toBeNull();
    expect(document.activeElement).toBe(avatarButton());
  });
});

describe('AccountPopover content', () => {
  const openWith = async (props: Partial<AccountPopoverProps>) => {
    renderPopover(props);
    await userEvent.setup().click(avatarButton());
    return popover()!;
  };

  it.each([
    ['a name', { name: 'Ada Lovelace', email: 'ada@example.com' }, 'Ada Lovelace'],
    ['only an address', { name: '', email: 'ada@example.com' }, 'ada@example.com'],
    ['nothing, signed in', {}, 'My account'],
    ['nothing, signed out', { signedIn: false }, 'On this device'],
  ])('the profile row with %s', async (_case, props, heading) => {
    const shown = await openWith(props);
    expect(shown.querySelector('.account-popover-profile strong')!.textContent).toContain(heading);
  });

  it.each([
    [true, 'syncing', 'Syncing', false],
    [true, 'failed', 'Sync pending', true],
    [true, 'synced', 'Account connected', false],
    [true, 'local', 'Account connected', false],
    [false, 'local', 'Saved on this device', false],
  ] as const)('signed in %s with %s shows "%s"', async (signedIn, syncStatus, text, amber) => {
    const shown = await openWith({ signedIn, syncStatus });
    const line = shown.querySelector('.account-menu-sync')!;
    expect(line!.textContent).toContain(text);
    expect(line.querySelector('.account-sync-dot')!.classList.contains('pending')).toBe(amber);
  });

  it('offers the settings only when signed in', async () => {
    const shown = await openWith({ signedIn: false });
    expect(shown!.textContent).not.toContain('Account settings');
    expect(shown!.textContent).not.toContain('Sign out');
  });

  it('sits in a slot labelled "Account"', () => {
    renderPopover();
    expect(screen.getByRole('group', { name: 'Account' }).contains(avatarButton())).toBe(true);
  });
});
