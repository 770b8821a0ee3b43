// Seam of accounts, sign-in and synchronisation. The application component is
// written against these names. The session and sign-in come from the account
// modules, the sync client from the sync modules; the account menu is not
// there yet: its stand-in shows only the update entry.

import type { ReactElement } from 'react';
import { UpdateMenuEntry } from '../updates/UpdateMenuEntry';

export type { SignInMode } from '../../account/signInForm';

export type { AccountSession } from '../../account/accountSession';
export { AuthApiError } from '../../account/authApiError';
export { refreshSession } from '../../account/sessionRefresh';

export { createCloudSyncClient, type CloudSyncClient } from '../../sync/cloudSyncClient';
import type { SyncStatus } from '../../sync/syncLoop';
export type { SyncStatus };

// ---- Sign-in and sign-out ----

export { useSignIn, type SignInController } from '../../account/useSignIn';
export type { SignInHost } from '../../account/signInHost';
export { handleSignOut, type SignOutHost } from '../../account/signOutHandler';
export { AccountSignInScreen } from '../../account/AccountSignInScreen';
export { SignInDialog } from '../../account/SignInDialog';
export { DeviceCodeDialog } from '../../account/DeviceCodeDialog';

// ---- Components ----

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
