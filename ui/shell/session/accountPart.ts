// The session's account: the session itself and its refresh, the sign-in
// screen and the settings, the profile, signing out and a deleted account.
import { translate } from '../../l10n';
import type { Watchers } from '../../core/watchers';
import type { AccountSession } from '../../account/accountSession';
import { handleSignOut, type SignOutSession } from '../../account/signOutHandler';
import { watchAccountProfile } from '../../account/accountProfileWatch';
import { startSessionRefresh } from './sessionRefreshLoop';
import type { Notices } from './libraryPart';
import type { AppCounters, AppSessionStore } from './sessionState';
import type { OpenBookPart } from './openBook';

export interface AccountPart {
  ready(): boolean;
  token(): string | null;
  userId(): string | null;
  setSession(session: Pick<AccountSession, 'token' | 'userId'> | null): void;
  setReady(): void;
  setSettingsOpen(open: boolean): void;
  setSignInOpen(open: boolean): void;
  /** The account menu's sign-in: the screen opens on an empty notice line. */
  openSignIn(): void;
  reloadProfile(): void;
  signOut(): Promise<void>;
  /** Empties the account's state: session, book list, open book, sign-in screen, sync status, transfers. */
  clearAccountState(): void;
  /** Signs out with an empty library once the account is gone. */
  accountDeleted(): void;
}

export interface AccountPartOptions {
  store: AppSessionStore;
  counters: AppCounters;
  openBook: Pick<OpenBookPart, 'close'>;
  notices: Notices;
  /** The whole session, once it is made. */
  session(): SignOutSession;
}

export function createAccountPart({ store, counters, openBook, notices, session }: AccountPartOptions): AccountPart {
  const state = store.getState;
  return {
    ready: () => state().ready,
    token: () => state().token,
    userId: () => state().userId,
    setSession: (next) => store.update({ token: next?.token ?? null, userId: next?.userId ?? null }),
    setReady: () => store.update({ ready: true }),
    setSettingsOpen: (settingsOpen) => store.update({ settingsOpen }),
    setSignInOpen: (signInOpen) => store.update({ signInOpen }),
    openSignIn() {
      notices.showNotice('');
      store.update({ signInOpen: true });
    },
    reloadProfile: () => store.update({ profileReloads: state().profileReloads + 1 }),
    signOut: () => handleSignOut(session()),
    clearAccountState() {
      openBook.close();
      store.update({ token: null, userId: null, bookList: [], signInOpen: false, syncStatus: 'local', importing: false, downloadingBookId: null });
    },
    accountDeleted() {
      counters.sessionGeneration += 1;
      openBook.close();
      store.update({ token: null, userId: null, bookList: [], settingsOpen: false });
      notices.showNotice(translate('app.c341ebaaa213'));
    },
  };
}

export interface AccountWatchOptions {
  store: AppSessionStore;
  origin: string;
  counters: AppCounters;
  account: Pick<AccountPart, 'setReady' | 'setSession'>;
  /** Follows a device sign-in the form holds; the returned function stops it. */
  watchDeviceSignIn(): () => void;
  /** The settings dialog's own state, emptied with each new account. */
  resetSettings(): void;
}

/** The session's refresh, the device sign-in, the profile's loads and the dialogs' reset at a new account. */
export function watchAccount(watchers: Watchers, options: AccountWatchOptions): void {
  const { store, origin, counters, account } = options;
  const state = store.getState;
  watchers.onStop(
    startSessionRefresh({
      origin,
      sessionGeneration: () => counters.sessionGeneration,
      setReady: account.setReady,
      setSession: account.setSession,
      setFailed: () => store.update({ syncStatus: 'failed' }),
    }),
  );
  watchers.onStop(options.watchDeviceSignIn());

  // The profile is loaded again, from nothing, whenever the session changes, the
  // settings open or close, or the reader asks; a load overtaken by the next one is dropped.
  watchers.watch(
    () => [state().token, state().userId, state().settingsOpen, state().profileReloads],
    () => {
      store.update({ profile: null, profileFailed: false });
      return watchAccountProfile(origin, state().token, state().userId, {
        loaded: (profile) => store.update({ profile, profileFailed: false }),
        failed: () => store.update({ profileFailed: true }),
      });
    },
  );

  // A new account, or the first moment of readiness, starts with the dialogs closed and no download.
  watchers.watch(
    () => [state().userId, state().ready],
    () => {
      store.update({ settingsOpen: false, downloadingBookId: null });
      options.resetSettings();
    },
  );
}
