import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AccountProfile } from './accountProfile';
import { AccountSettingsDialog } from './AccountSettingsDialog';
import type { AccountSettingsController } from './accountSettings';

afterEach(cleanup);

const profileOf = (fields: Partial<AccountProfile> = {}): AccountProfile => ({
  userId: 'user-1',
  emailPassword: true,
  email: 'ada@example.com',
  displayName: 'Ada Lovelace',
  avatarUrl: '',
  providers: [],
  ...fields,
});

function controller(fields: Partial<AccountSettingsController> = {}): AccountSettingsController {
  return {
    linkBusy: false,
    linkUrl: '',
    deleteConfirmation: '',
    deleting: false,
    appleLinkable: false,
    setDeleteConfirmation: vi.fn(),
    linkProvider: vi.fn(),
    linkApple: vi.fn(),
    deleteAccount: vi.fn(),
    openAccountPage: vi.fn(),
    openLinkPage: vi.fn(),
    reset: vi.fn(),
    ...fields,
  };
}

function renderDialog(props: { profile?: AccountProfile | null; profileFailed?: boolean; settings?: AccountSettingsController } = {}) {
  const onClose = vi.fn();
  const onRetry = vi.fn();
  const settings = props.settings ?? controller();
  const view = render(
    <AccountSettingsDialog
      profile={props.profile === undefined ? profileOf() : props.profile}
      profileFailed={props.profileFailed ?? false}
      onRetry={onRetry}
      settings={settings}
      onClose={onClose}
    />,
  );
  return { ...view, onClose, onRetry, settings };
}

const rows = () => screen.getAllByRole('listitem');
const rowText = (index: number) => rows()[index]!.textContent;

describe('AccountSettingsDialog providers', () => {
  it('shows "Loading…" in both rows until the profile is there, and no Connect button', () => {
    renderDialog({ profile: null });
    expect(rowText(0)).toBe('GoogleLoading…');
    expect(rowText(1)).toBe('AppleLoading…');
    expect(screen.queryByRole('button', { name: 'Connect' })).toBeNull();
  });

  it('where Apple cannot be linked, offers Connect for Google only', async () => {
    const { settings } = renderDialog();
    expect(rowText(1)).toBe('AppleNot connected');
    const connect = within(rows()[0]!).getByRole('button', { name: 'Connect' });
    await userEvent.setup().click(connect);
    expect(settings.linkProvider).toHaveBeenCalledWith('google');
    expect(screen.getAllByRole('button', { name: 'Connect' })).toHaveLength(1);
  });

  it('marks linked providers, offers Apple where it can be linked, and disables Connect while a linking runs', async () => {
    const settings = controller({ appleLinkable: true, linkBusy: true });
    renderDialog({ profile: profileOf({ providers: ['google'] }), settings });
    expect(rowText(0)).toContain('Connected');
    expect(within(rows()[0]!).getByRole('img', { name: 'Connected' }).textContent).toBe('✓');
    const apple = within(rows()[1]!).getByRole('button', { name: 'Connect' });
    expect(apple.hasAttribute('disabled')).toBe(true);
  });

  it('after a failed profile load offers "Try again" in place of the providers', async () => {
    const { onRetry } = renderDialog({ profileFailed: true });
    expect(screen.queryByRole('list')).toBeNull();
    await userEvent.setup().click(screen.getByRole('button', { name: 'Try again' }));
    expect(onRetry).toHaveBeenCalledTimes(1);
  });
});

describe('AccountSettingsDialog profile and pages', () => {
  it.each([
    ['a name and an address', profileOf(), ['Ada Lovelace'], false],
    ['only an address', profileOf({ displayName: '' }), [], true],
    ['neither', profileOf({ displayName: '', email: '' }), ['My account'], null],
  ])('with %s', (_case, profile, strong, primary) => {
    const { container } = renderDialog({ profile });
    const section = container.querySelector('.settings-profile')!;
    expect([...section.querySelectorAll('strong')].map((node) => node.textContent)).toEqual(strong);
    const copy = section.querySelector('.account-email-copy');
    if (primary === null) expect(copy).toBeNull();
    else expect(copy!.classList.contains('is-primary')).toBe(primary);
  });

  it('opens the account page, and the linking page only once there is one', async () => {
    const user = userEvent.setup();
    const settings = controller();
    const { rerender, onClose, onRetry } = renderDialog({ settings });
    expect(screen.queryByRole('button', { name: 'Open secure account-linking page' })).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Manage account on the web' }));
    expect(settings.openAccountPage).toHaveBeenCalledTimes(1);

    const linking = controller({ linkUrl: 'https://service.test/account?link=1' });
    rerender(<AccountSettingsDialog profile={profileOf()} profileFailed={false} onRetry={onRetry} settings={linking} onClose={onClose} />);
    await user.click(screen.getByRole('button', { name: 'Open secure account-linking page' }));
    expect(linking.openLinkPage).toHaveBeenCalledTimes(1);
  });

  it('closes from its close button or a press that starts on the backdrop, not from one inside the dialog', async () => {
    const { onClose, container } = renderDialog();
    fireEvent.pointerDown(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.pointerDown(container.querySelector('.modal-backdrop')!);
    expect(onClose).toHaveBeenCalledTimes(1);
    await userEvent.setup().click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('is a modal dialog labelled "Account settings" that takes the focus', () => {
    renderDialog();
    const dialog = screen.getByRole('dialog', { name: 'Account settings' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(dialog.className).toBe('dialog-frame account-dialog settings-dialog');
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close' }));
  });
});

describe('AccountSettingsDialog deletion', () => {
  function DeletionHarness({ deleting = false, onDelete }: { deleting?: boolean; onDelete: () => void }) {
    const [typed, setTyped] = useState('');
    const settings = controller({ deleteConfirmation: typed, setDeleteConfirmation: setTyped, deleting, deleteAccount: onDelete });
    return <AccountSettingsDialog profile={profileOf()} profileFailed={false} onRetry={() => {}} settings={settings} onClose={() => {}} />;
  }

  const deleteButton = () => screen.getByRole('button', { name: /^(Permanently delete account and data|Deleting…)$/ });

  it.each([
    ['DELETE ACCOUNT', true],
    ['delete account', false],
    ['DELETE ACCOUNT ', false],
    [' DELETE ACCOUNT', false],
    ['DELETE  ACCOUNT', false],
    ['Delete Account', false],
    ['DELETE', false],
  ])('typing "%s" enables the button: %s', async (typed, enabled) => {
    const onDelete = vi.fn();
    render(<DeletionHarness onDelete={onDelete} />);
    const field = screen.getByLabelText('Type DELETE ACCOUNT to confirm');
    expect(field.getAttribute('autocomplete')).toBe('off');
    fireEvent.change(field, { target: { value: typed } });
    expect(deleteButton().hasAttribute('disabled')).toBe(!enabled);
    fireEvent.click(deleteButton());
    expect(onDelete).toHaveBeenCalledTimes(enabled ? 1 : 0);
  });

  it('keeps the button disabled and reads "Deleting…" while a deletion runs', () => {
    render(<DeletionHarness deleting onDelete={() => {}} />);
    fireEvent.change(screen.getByLabelText('Type DELETE ACCOUNT to confirm'), { target: { value: 'DELETE ACCOUNT' } });
    expect(deleteButton().textContent).toBe('Deleting…');
    expect(deleteButton().hasAttribute('disabled')).toBe(true);
  });

  it('sits in a closed section with its warning', () => {
    const { container } = renderDialog();
    const section = container.querySelector('details.account-danger')!;
    expect(section.hasAttribute('open')).toBe(false);
    expect(section.querySelector('summary')!.textContent).toBe('Permanently delete account and data');
    expect(section.textContent).toContain('Export any books you want to keep first.');
  });
});
