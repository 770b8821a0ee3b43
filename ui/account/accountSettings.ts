// The settings dialog's linking and deletion, kept outside React so that a
// second press in the same moment already sees the first one running.
import { useSyncExternalStore } from 'react';
import { translate } from '../l10n';
import { clearLibrary, listBooks } from '../store/storeClient';
import { removeBookFile } from '../store/bookFiles';
import type { Provider } from './signInProviders';
import { handleDeleteAccount } from './deleteAccount';
import { createLinkHandlers, type LinkingProviders } from './linkHandlers';
import { serviceUrl } from './serviceApi';
import { signOutSession } from './sessionSignOut';

/** What linking and deletion read and change of the application session. */
export interface AccountSettingsSession {
  readonly origin: string;
  token(): string | null;
  userId(): string | null;
  readonly counters: { readonly sessionGeneration: number };
  showNotice(text: string): void;
  showError(error: unknown): void;
  reloadProfile(): void;
  confirm(message: string): Promise<boolean>;
  openServicePage(url: string): Promise<void>;
  syncClient(): { cancel(): void } | null;
  /** Signs the App out with an empty library once the account is gone. */
  accountDeleted(): void;
}

export interface SettingsState {
  linkBusy: boolean;
  linkUrl: string;
  deleteConfirmation: string;
  deleting: boolean;
}

/** Where the settings' state is kept; the application session hands one over. */
export interface SettingsStore {
  getState(): SettingsState;
  subscribe(listener: () => void): () => void;
  update(patch: Partial<SettingsState>): void;
}

interface SettingsCommands {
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

/** What the settings dialog shows of linking and deletion, and what it can do. */
export type AccountSettingsController = SettingsState & SettingsCommands;

export interface AccountSettings extends SettingsCommands {
  getState(): SettingsState;
  subscribe(listener: () => void): () => void;
}

export const initialSettings: SettingsState = { linkBusy: false, linkUrl: '', deleteConfirmation: '', deleting: false };

export function createAccountSettings(
  session: AccountSettingsSession,
  store: SettingsStore,
  providers: LinkingProviders,
): AccountSettings {
  const set = store.update;

  const openPage = (url: string) => {
    session.openServicePage(url).catch(() => session.showNotice(translate('help.openFailed')));
  };

  const linkHandlers = createLinkHandlers(
    {
      origin: session.origin,
      token: () => session.token(),
      userId: () => session.userId(),
      sessionGeneration: () => session.counters.sessionGeneration,
      linkBusy: () => store.getState().linkBusy,
      setLinkBusy: (linkBusy) => set({ linkBusy }),
      setLinkUrl: (linkUrl) => set({ linkUrl }),
      showNotice: (text) => session.showNotice(text),
      reloadProfile: () => session.reloadProfile(),
      confirm: (message) => session.confirm(message),
      openServicePage: (url) => session.openServicePage(url),
    },
    providers,
  );

  return {
    getState: store.getState,
    subscribe: store.subscribe,
    appleLinkable: providers.hasNativeAppleSignIn(),
    setDeleteConfirmation: (deleteConfirmation) => set({ deleteConfirmation }),
    linkProvider: (provider) => void linkHandlers.handleLinkProvider(provider),
    linkApple: () => void linkHandlers.handleAppleLink(),
    deleteAccount: () =>
      void handleDeleteAccount({
        origin: session.origin,
        token: () => session.token(),
        userId: () => session.userId(),
        sessionGeneration: () => session.counters.sessionGeneration,
        deleting: () => store.getState().deleting,
        setDeleting: (deleting) => set({ deleting }),
        deleteConfirmation: () => store.getState().deleteConfirmation,
        showNotice: (text) => session.showNotice(text),
        showError: (error) => session.showError(error),
        cancelSync: () => session.syncClient()?.cancel(),
        listBooks,
        signOutSession: (origin, token, userId) => signOutSession(origin, token, undefined, userId),
        clearLibrary,
        removeBookFile,
        accountDeleted: () => {
          set({ deleteConfirmation: '' });
          session.accountDeleted();
        },
      }),
    openAccountPage: () => {
      session.showNotice('');
      openPage(serviceUrl(session.origin, '/account'));
    },
    openLinkPage: () => openPage(store.getState().linkUrl),
    reset: () => set(initialSettings),
  };
}

/** Re-renders the dialog whenever linking or deletion changes what it shows. */
export function useAccountSettings(settings: AccountSettings): AccountSettingsController {
  const state = useSyncExternalStore(settings.subscribe, settings.getState, settings.getState);
  return { ...state, ...settings };
}
