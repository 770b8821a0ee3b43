import type { ReactElement } from 'react';
import { AccountSettingsDialog } from '../../account/AccountSettingsDialog';
import { useAccountSettings } from '../../account/accountSettings';
import { DeviceCodeDialog } from '../../account/DeviceCodeDialog';
import { SignInDialog } from '../../account/SignInDialog';
import type { SignInController } from '../../account/useSignIn';
import type { AppSession } from '../appSession';
import { useAppSession } from '../useAppSession';
import { LegalLinks } from '../help/LegalLinks';

export interface AccountDialogsProps {
  session: AppSession;
  signIn: SignInController;
  /** The sign-in screen, shown over the application for a reader already signed in. */
  signInScreen: ReactElement;
}

/** The account's dialogs over the application: sign-in, a device sign-in's code, the settings. */
export function AccountDialogs({ session, signIn, signInScreen }: AccountDialogsProps): ReactElement {
  const { token, userId, signInOpen, settingsOpen, profile, profileFailed } = useAppSession(session);
  const settings = useAccountSettings(session.accountSettings);
  return (
    <>
      {signInOpen && token && userId && <SignInDialog screen={signInScreen} onClose={signIn.closeSignInDialog} />}
      {signIn.deviceSignIn && !signInOpen && (
        <DeviceCodeDialog
          connection={signIn.deviceSignIn}
          onClose={signIn.cancelDeviceSignIn}
          onOpenConnection={() => void signIn.openConnection()}
        />
      )}
      {settingsOpen && (
        <AccountSettingsDialog
          profile={profile}
          profileFailed={profileFailed}
          onRetry={session.reloadProfile}
          settings={settings}
          onClose={() => session.setSettingsOpen(false)}
          legalLinks={<LegalLinks />}
        />
      )}
    </>
  );
}
