import { useRef, useState } from 'react';
import { translate } from '../l10n';
import { clearLibrary, listBooks } from '../store/storeClient';
import { removeBookFile } from '../store/bookFiles';
import type { Provider } from './signInProviders';
import { handleDeleteAccount } from './deleteAccount';
import { createLinkHandlers, type LinkingProviders } from './linkHandlers';
import { serviceUrl } from './serviceApi';
import { signOutSession } from './sessionSignOut';

export interface AccountSettingsOptions {
  origin: string;
  token: string | null;
  userId: string | null;
  sessionGeneration(): number;
  showNotice(text: string): void;
  showError(error: unknown): void;
  reloadProfile(): void;
  confirm(message: string): Promise<boolean>;
  openServicePage(url: string, origin: string): Promise<void>;
  cancelSync(): void;
  /** Signs the App out with an empty library once the account is gone. */
  accountDeleted(): void;
  providers: LinkingProviders;
}

interface SettingsState {
  linkBusy: boolean;
  linkUrl: string;
  deleteConfirmation: string;
  deleting: boolean;
}

/** What the settings dialog shows of linking and deletion, and what it can do. */
export interface AccountSettingsController extends SettingsState {
  appleLinkable: boolean;
  setDeleteConfirmation(text: string): void;
  linkProvider(provider: Provider): void;
  linkApple(): void;
  deleteAccount(): void;
  openAccountPage(): void;
  openLinkPage(): void;
  /** Forgets the linking page and any linking or deletion in progress. */
  reset(): void;
}

export function useAccountSettings(options: AccountSettingsOptions): AccountSettingsController {
  // The handlers run between renders: they read and write the ref at once, so
  // a second press in the same moment already sees the first one running.
  const latest = useRef(options);
  latest.current = options;
  const now = useRef<SettingsState>({ linkBusy: false, linkUrl: '', deleteConfirmation: '', deleting: false });
  const [shown, setShown] = useState<SettingsState>(now.current);
  const setter =
    <K extends keyof SettingsState>(key: K) =>
    (value: SettingsState[K]) => {
      now.current = { ...now.current, [key]: value };
      setShown(now.current);
    };
  const setLinkBusy = setter('linkBusy');
  const setLinkUrl = setter('linkUrl');
  const setDeleteConfirmation = setter('deleteConfirmation');
  const setDeleting = setter('deleting');

  const openPage = (url: string) => {
    const o = latest.current;
    o.openServicePage(url, o.origin).catch(() => latest.current.showNotice(translate('help.openFailed')));
  };

  const linkHandlers = () => {
    const o = latest.current;
    return createLinkHandlers(
      {
        origin: o.origin,
        token: () => latest.current.token,
        userId: () => latest.current.userId,
        sessionGeneration: () => latest.current.sessionGeneration(),
        linkBusy: () => now.current.linkBusy,
        setLinkBusy,
        setLinkUrl,
        showNotice: (text) => latest.current.showNotice(text),
        reloadProfile: () => latest.current.reloadProfile(),
        confirm: (message) => latest.current.confirm(message),
        openServicePage: (url, origin) => latest.current.openServicePage(url, origin),
      },
      o.providers,
    );
  };

  return {
    ...shown,
    appleLinkable: options.providers.hasNativeAppleSignIn(),
    setDeleteConfirmation,
    linkProvider: (provider) => void linkHandlers().handleLinkProvider(provider),
    linkApple: () => void linkHandlers().handleAppleLink(),
    deleteAccount: () =>
      void handleDeleteAccount({
        origin: latest.current.origin,
        token: () => latest.current.token,
        userId: () => latest.current.userId,
        sessionGeneration: () => latest.current.sessionGeneration(),
        deleting: () => now.current.deleting,
        setDeleting,
        deleteConfirmation: () => now.current.deleteConfirmation,
        showNotice: (text) => latest.current.showNotice(text),
        showError: (error) => latest.current.showError(error),
        cancelSync: () => latest.current.cancelSync(),
        listBooks,
        signOutSession: (origin, token, userId) => signOutSession(origin, token, undefined, userId),
        clearLibrary,
        removeBookFile,
        accountDeleted: () => {
          setDeleteConfirmation('');
          latest.current.accountDeleted();
        },
      }),
    openAccountPage: () => {
      latest.current.showNotice('');
      openPage(serviceUrl(latest.current.origin, '/account'));
    },
    openLinkPage: () => openPage(now.current.linkUrl),
    reset: () => {
      now.current = { linkBusy: false, linkUrl: '', deleteConfirmation: '', deleting: false };
      setShown(now.current);
    },
  };
}
