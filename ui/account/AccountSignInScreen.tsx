import type { ReactElement, ReactNode } from 'react';
import { SignInScreen } from './SignInScreen';
import type { SignInController } from './useSignIn';

export interface AccountSignInScreenProps {
  ready: boolean;
  brand: ReactNode;
  legal: ReactNode;
  notice: string;
  /** "Continue as guest" is offered only while no account is signed in. */
  signedIn: boolean;
  signIn: SignInController;
}

/** The sign-in screen fed from the App's sign-in state and handlers. */
export function AccountSignInScreen({ ready, brand, legal, notice, signedIn, signIn }: AccountSignInScreenProps): ReactElement {
  const { form } = signIn;
  return (
    <SignInScreen
      ready={ready}
      mode={signIn.mode}
      email={signIn.email}
      password={signIn.password}
      passwordConfirm={signIn.passwordConfirm}
      code={signIn.code}
      busy={signIn.busy}
      notice={notice}
      noticeError={signIn.noticeError}
      connection={signIn.deviceSignIn}
      recovering={signIn.recovering}
      resetting={signIn.resetToken !== ''}
      codeRetryAt={signIn.codeRetryAtByFlow[signIn.recovering ? 'recovery' : 'signup']}
      verificationRequired={signIn.verificationRequired}
      brand={brand}
      legal={legal}
      onEmail={(email) => form.set({ email, code: '', verificationRequired: false })}
      onPassword={(password) => form.set({ password })}
      onPasswordConfirm={(passwordConfirm) => form.set({ passwordConfirm })}
      onCode={(code) => form.set({ code })}
      onSubmit={(event) => void signIn.handleEmailSubmit(event)}
      onMode={signIn.toggleSignInMode}
      onRecover={() => signIn.resetSignInForm(true)}
      onRecoveryBack={() => signIn.resetSignInForm(false)}
      onSendCode={() => void signIn.handleSendCode()}
      onResend={() => void signIn.handleResendVerification()}
      onProvider={(provider) => void signIn.handleProviderSignIn(provider)}
      onCancel={signIn.cancelDeviceSignIn}
      onOpenConnection={() => void signIn.openConnection()}
      {...(signedIn ? {} : { onContinueLocal: signIn.continueLocal })}
    />
  );
}
