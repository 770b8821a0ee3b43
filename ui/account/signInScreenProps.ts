// What the sign-in screen is given, apart from the screen so that the fields
// it draws can take the same props without importing the screen back.
import type { FormEvent, ReactNode } from 'react';
import type { SignInFormState, StartedDeviceSignIn } from './signInForm';
import type { Provider } from './signInProviders';

export interface SignInScreenProps
  extends Pick<
    SignInFormState,
    'mode' | 'email' | 'password' | 'passwordConfirm' | 'code' | 'busy' | 'noticeError' | 'recovering' | 'verificationRequired'
  > {
  ready: boolean;
  notice: string;
  connection: StartedDeviceSignIn | null;
  resetting: boolean;
  codeRetryAt: number;
  brand: ReactNode;
  legal: ReactNode;
  onEmail: (text: string) => void;
  onPassword: (text: string) => void;
  onPasswordConfirm: (text: string) => void;
  onCode: (text: string) => void;
  onSubmit: (event: FormEvent<HTMLFormElement>) => void;
  onMode: () => void;
  onRecover: () => void;
  onRecoveryBack: () => void;
  onSendCode: () => void;
  onResend: () => void;
  onProvider: (provider: Provider) => void;
  onCancel: () => void;
  onOpenConnection: () => void;
  onContinueLocal?: () => void;
}
