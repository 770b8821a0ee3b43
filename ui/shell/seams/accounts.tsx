// Seam of accounts, sign-in and synchronisation. The application component is
// written against these names. The session comes from the account modules;
// the sync client comes from the sync modules; sign-in and the account menu
// are not there yet: the account components render only what the signed-out
// library needs (the sign-in page's waiting state).

import { useCallback, useState, type ReactElement, type ReactNode } from 'react';
import { translate, useLanguage } from '../../l10n';
import { UpdateMenuEntry } from '../updates/UpdateMenuEntry';

export type SignInMode = 'login' | 'signup';

export type { AccountSession } from '../../account/accountSession';
export { AuthApiError } from '../../account/authApiError';
export { refreshSession } from '../../account/sessionRefresh';

export { createCloudSyncClient, type CloudSyncClient } from '../../sync/cloudSyncClient';
import type { SyncStatus } from '../../sync/syncLoop';
export type { SyncStatus };

// ---- Sign-in form state (owned by the account flows; the App reads a few flags) ----

export interface SignInForm {
  mode: SignInMode;
  recovering: boolean;
  busy: boolean;
  /** A started browser device sign-in, or null. */
  deviceSignIn: unknown;
  toggleSignInMode(): void;
  resetSignInForm(recovering: boolean): void;
  /** Empties the password fields. */
  clearPasswords(): void;
  /** Clears the settings dialog's deletion and linking state. */
  resetSettings(): void;
}

export function useSignInForm(): SignInForm {
  const [mode, setMode] = useState<SignInMode>('login');
  const [recovering, setRecovering] = useState(false);
  const toggleSignInMode = useCallback(() => setMode((was) => (was === 'login' ? 'signup' : 'login')), []);
  const resetSignInForm = useCallback((on: boolean) => {
    setRecovering(on);
    setMode('login');
  }, []);
  const nothing = useCallback(() => {}, []);
  return {
    mode,
    recovering,
    busy: false,
    deviceSignIn: null,
    toggleSignInMode,
    resetSignInForm,
    clearPasswords: nothing,
    resetSettings: nothing,
  };
}

// ---- Commands that act on the App's session state ----

export interface AccountHost {
  signInOpen(): boolean;
  setSignInOpen(open: boolean): void;
  showNotice(text: string): void;
  showError(error: unknown): void;
}

export interface AccountCommands {
  handleSignOut(): Promise<void>;
  downloadCloudBook(bookId: string): Promise<void>;
  closeSignInDialog(): void;
}

export function createAccountCommands(host: AccountHost, form: SignInForm): AccountCommands {
  return {
    handleSignOut: async () => {},
    downloadCloudBook: async () => {
      host.showNotice(translate('app.a76ddcd38317'));
    },
    closeSignInDialog: () => {
      host.setSignInOpen(false);
      form.clearPasswords();
    },
  };
}

// ---- Components ----

export interface SignInScreenProps {
  ready: boolean;
  brand: ReactNode;
  legal: ReactNode;
  notice: string;
  noticeError: boolean;
  form: SignInForm;
  onContinueLocal: () => void;
  onCancel: () => void;
}

export function SignInScreen({ ready, brand, legal, notice }: SignInScreenProps): ReactElement {
  useLanguage();
  return (
    <main className="auth-entry">
      <div className="auth-brand">{brand}</div>
      {!ready && (
        <div className="auth-waiting">
          <h1>{translate('app.aad690306177')}</h1>
          <p>{translate('app.043bd055d879')}</p>
        </div>
      )}
      {notice && <p role="status">{notice}</p>}
      {legal}
    </main>
  );
}

export interface AccountPopoverProps {
  signedIn: boolean;
  onSignIn: () => void;
  name: string | null;
  email: string | null;
  avatarUrl: string | null;
  syncStatus: SyncStatus;
  onSettings: () => void;
  onSignOut: () => void;
}

// Without an account menu, its update entry stands alone in the sidebar.
export function AccountPopover(_props: AccountPopoverProps): ReactElement | null {
  return <UpdateMenuEntry onOpen={() => {}} />;
}

export function AccountSettingsDialog(_props: { onClose: () => void }): ReactElement | null {
  return null;
}

export function SignInDialog(_props: { screen: ReactElement; onClose: () => void }): ReactElement | null {
  return null;
}

export function DeviceCodeDialog(_props: { onClose: () => void }): ReactElement | null {
  return null;
}
