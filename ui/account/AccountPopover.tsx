import { useEffect, useId, useRef, useState, type ReactElement, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { translate, useLanguage } from '../l10n';
import { AccountAvatar } from './AccountAvatar';
import { AccountMenuIcon } from './accountIcons';
import './account.css';

export interface AccountPopoverProps {
  signedIn?: boolean;
  onSignIn?: () => void;
  name?: string | undefined;
  email?: string | undefined;
  avatarUrl?: string | undefined;
  syncStatus: 'local' | 'syncing' | 'synced' | 'failed';
  onSettings: () => void;
  onSignOut: () => void;
  /**
   * The update entry, given the function that closes the menu when it opens.
   * It comes from the shell, which owns the update flow.
   */
  updateEntry?: (onOpen: () => void) => ReactNode;
}

function syncText(signedIn: boolean, status: AccountPopoverProps['syncStatus']): string {
  if (!signedIn) return translate('guest.localOnly');
  if (status === 'syncing') return translate('app.01679253dade');
  if (status === 'failed') return translate('app.7df935cbef11');
  return translate('app.c3be4382f955');
}

export function AccountPopover({
  signedIn = true,
  onSignIn,
  name,
  email,
  avatarUrl,
  syncStatus,
  onSettings,
  onSignOut,
  updateEntry,
}: AccountPopoverProps): ReactElement {
  useLanguage();
  const [open, setOpen] = useState(false);
  const anchorRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const popoverRef = useRef<HTMLDivElement>(null);
  const popoverId = useId();

  // Closed at once, so whatever the entry opens next finds the menu gone
  // and the focus back on the avatar button.
  const closeAndReturnFocus = () => {
    flushSync(() => setOpen(false));
    buttonRef.current?.focus();
  };

  useEffect(() => {
    if (!open) return;
    popoverRef.current?.focus();
    const outside = (target: EventTarget | null) => !(target instanceof Node && anchorRef.current?.contains(target));
    const onPointerDown = (event: PointerEvent) => {
      if (outside(event.target)) setOpen(false);
    };
    const onFocusIn = (event: FocusEvent) => {
      if (outside(event.target)) setOpen(false);
    };
    // Taken before anything else hears it, so Escape closes only the menu
    // and not also a dialog or the open book behind it.
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      setOpen(false);
      buttonRef.current?.focus();
    };
    document.addEventListener('pointerdown', onPointerDown);
    document.addEventListener('focusin', onFocusIn);
    document.addEventListener('keydown', onKeyDown, true);
    return () => {
      document.removeEventListener('pointerdown', onPointerDown);
      document.removeEventListener('focusin', onFocusIn);
      document.removeEventListener('keydown', onKeyDown, true);
    };
  }, [open]);

  const entry = (action: () => void) => () => {
    closeAndReturnFocus();
    action();
  };

  const heading = name || email || translate(signedIn ? 'app.6c2eb6ceec1d' : 'guest.localLibrary');
  const title = translate('app.6c2eb6ceec1d');

  return (
    <div ref={anchorRef} className="account-slot" role="group" aria-label={translate('app.061246bd31e0')}>
      <button
        ref={buttonRef}
        type="button"
        className={open ? 'account-avatar-button active' : 'account-avatar-button'}
        aria-label={translate('app.29e4ddc9177d')}
        title={title}
        aria-haspopup="dialog"
        aria-expanded={open}
        aria-controls={open ? popoverId : undefined}
        onClick={() => setOpen((was) => !was)}
      >
        <AccountAvatar url={avatarUrl} name={name || email} />
      </button>
      {open && (
        <div ref={popoverRef} id={popoverId} className="account-popover" role="dialog" aria-label={title} tabIndex={-1}>
          <div className="account-popover-profile">
            <AccountAvatar url={avatarUrl} name={name || email} />
            <strong>{heading}</strong>
          </div>
          <div className="account-menu-divider" role="separator" />
          {signedIn && (
            <button type="button" onClick={entry(onSettings)}>
              <AccountMenuIcon kind="settings" />
              {translate('app.5ce662ac8d87')}
            </button>
          )}
          {updateEntry?.(closeAndReturnFocus)}
          <div className="account-menu-divider" role="separator" />
          <div className="account-menu-sync">
            <span className={syncStatus === 'failed' ? 'account-sync-dot pending' : 'account-sync-dot'} aria-hidden="true" />
            {syncText(signedIn, syncStatus)}
          </div>
          {signedIn ? (
            <button type="button" onClick={entry(onSignOut)}>
              <AccountMenuIcon kind="logout" />
              {translate('app.e76774368ccf')}
            </button>
          ) : (
            <button type="button" onClick={entry(onSignIn ?? onSettings)}>
              <AccountMenuIcon kind="user" />
              {translate('guest.signInSync')}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
