import { useEffect, useRef, type ReactElement, type ReactNode } from 'react';
import { ModalFrame } from '../dialogs/ModalFrame';
import { translate, useLanguage } from '../l10n';
import { AccountAvatar } from './AccountAvatar';
import { AccountEmailCopy } from './AccountEmailCopy';
import { ProviderIcon } from './accountIcons';
import type { Provider } from './signInProviders';
import type { AccountProfile } from './accountProfile';
import { deleteAccountConfirmation } from './deleteAccount';
import type { AccountSettingsController } from './accountSettings';
import './account.css';
import '../dialogs/buttons.css';

export interface AccountSettingsDialogProps {
  profile: AccountProfile | null;
  profileFailed: boolean;
  onRetry: () => void;
  settings: AccountSettingsController;
  onClose: () => void;
  /** The legal links of the shell, shown at the foot. */
  legalLinks?: ReactNode;
}

const providerNames: Record<Provider, string> = { google: 'Google', apple: 'Apple' };
const providerOrder: readonly Provider[] = ['google', 'apple'];

function ProviderRow({
  provider,
  profile,
  settings,
}: {
  provider: Provider;
  profile: AccountProfile | null;
  settings: AccountSettingsController;
}): ReactElement {
  const linked = profile?.providers.includes(provider) ?? false;
  const state = profile === null ? 'account.loading' : linked ? 'account.linked' : 'account.notLinked';
  const connectable = profile !== null && !linked && (provider === 'google' || settings.appleLinkable);
  return (
    <li className="provider-row">
      <ProviderIcon provider={provider} />
      <div className="provider-text">
        <strong>{providerNames[provider]}</strong>
        <span>{translate(state)}</span>
      </div>
      {linked && (
        <span className="provider-check" aria-label={translate('account.linked')} role="img">
          ✓
        </span>
      )}
      {connectable && (
        <button
          type="button"
          className="primary-button"
          disabled={settings.linkBusy}
          onClick={() => (provider === 'google' ? settings.linkProvider('google') : settings.linkApple())}
        >
          {translate('account.connect')}
        </button>
      )}
    </li>
  );
}

export function AccountSettingsDialog({
  profile,
  profileFailed,
  onRetry,
  settings,
  onClose,
  legalLinks,
}: AccountSettingsDialogProps): ReactElement {
  useLanguage();
  const dialogRef = useRef<HTMLElement>(null);

  // Focus goes into the dialog and comes back to where it was when it closes.
  useEffect(() => {
    const before = document.activeElement;
    dialogRef.current?.querySelector<HTMLElement>('.dialog-header button')?.focus();
    return () => {
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, []);

  const title = translate('app.5ce662ac8d87');
  const displayName = profile?.displayName ?? '';
  const email = profile?.email ?? '';
  const canDelete = settings.deleteConfirmation === deleteAccountConfirmation && !settings.deleting;

  return (
    <ModalFrame
      element="section"
      className="account-dialog settings-dialog"
      label={title}
      onOutsidePress={onClose}
      boxRef={dialogRef}
    >
      <header className="dialog-header">
        <h2>{title}</h2>
        <button type="button" className="icon-button" aria-label={translate('app.3fd47edce45b')} onClick={onClose}>
          ×
        </button>
      </header>
      <div className="settings-profile">
        <AccountAvatar url={profile?.avatarUrl} name={displayName || email} />
        <div className="settings-profile-text">
          {displayName && <strong>{displayName}</strong>}
          {email && <AccountEmailCopy email={email} primary={!displayName} />}
          {!displayName && !email && <strong>{translate('app.6c2eb6ceec1d')}</strong>}
        </div>
      </div>
      <p className="settings-description">{translate('app.4a979547e4a8')}</p>
      {profileFailed ? (
        <button type="button" className="text-button" onClick={onRetry}>
          {translate('account.retry')}
        </button>
      ) : (
        <ul className="provider-list">
          {providerOrder.map((provider) => (
            <ProviderRow key={provider} provider={provider} profile={profile} settings={settings} />
          ))}
        </ul>
      )}
      <button type="button" className="text-button" onClick={settings.openAccountPage}>
        {translate('account.webSettings')}
      </button>
      {settings.linkUrl && (
        <button type="button" className="text-button" onClick={settings.openLinkPage}>
          {translate('app.cdf1d39e4f67')}
        </button>
      )}
      <details className="account-danger">
        <summary>{translate('app.7bad0974fd6c')}</summary>
        <p>{translate('app.47b2a8044336')}</p>
        <label className="delete-account-label">
          {translate('app.11ce2b6d4f9e')}
          <input
            type="text"
            autoComplete="off"
            value={settings.deleteConfirmation}
            onChange={(event) => settings.setDeleteConfirmation(event.currentTarget.value)}
          />
        </label>
        <button type="button" className="danger-button" disabled={!canDelete} onClick={settings.deleteAccount}>
          {translate(settings.deleting ? 'app.4fd4f40094d4' : 'app.7bad0974fd6c')}
        </button>
      </details>
      {legalLinks}
    </ModalFrame>
  );
}
