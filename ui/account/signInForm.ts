// What the sign-in screen shows and the reader typed, kept outside React so
// that the handlers read the latest values after every wait.
import { useSyncExternalStore } from 'react';
import { createStateStore } from '../core/stateStore';
import type { DeviceSignIn } from './deviceSignIn';
import type { Provider } from './signInProviders';

export type SignInMode = 'login' | 'signup';
export type CodeFlow = 'signup' | 'recovery';

/** A started browser device sign-in, with the provider the reader chose. */
export type StartedDeviceSignIn = DeviceSignIn & { provider: Provider };

export interface SignInFormState {
  mode: SignInMode;
  email: string;
  password: string;
  passwordConfirm: string;
  code: string;
  busy: boolean;
  recovering: boolean;
  resetToken: string;
  /** No e-mail code of the flow may be asked for before this time (ms since the epoch). */
  codeRetryAtByFlow: Record<CodeFlow, number>;
  verificationRequired: boolean;
  noticeError: boolean;
  deviceSignIn: StartedDeviceSignIn | null;
}

export interface SignInForm {
  getState(): SignInFormState;
  subscribe(listener: () => void): () => void;
  set(change: Partial<SignInFormState>): void;
  /** Sign-in and sign-up trade places; what was typed for the other one goes. */
  toggleSignInMode(): void;
  /** Into (true) or out of password recovery, in sign-in mode; the address stays. */
  resetSignInForm(recovering: boolean): void;
  clearPasswords(): void;
}

export const initialSignInForm: SignInFormState = {
  mode: 'login',
  email: '',
  password: '',
  passwordConfirm: '',
  code: '',
  busy: false,
  recovering: false,
  resetToken: '',
  codeRetryAtByFlow: { signup: 0, recovery: 0 },
  verificationRequired: false,
  noticeError: false,
  deviceSignIn: null,
};

const typedAway = { code: '', password: '', passwordConfirm: '', verificationRequired: false, noticeError: false };

/** `clearNotice` empties the App's notice line, which the mode changes clear with the form. */
export function createSignInForm(clearNotice: () => void): SignInForm {
  const store = createStateStore(initialSignInForm);
  const set = store.update;
  return {
    getState: store.getState,
    subscribe: store.subscribe,
    set,
    toggleSignInMode() {
      set({ ...typedAway, mode: store.getState().mode === 'login' ? 'signup' : 'login' });
      clearNotice();
    },
    resetSignInForm(recovering) {
      set({ ...typedAway, recovering, mode: 'login', resetToken: '' });
      clearNotice();
    },
    clearPasswords: () => set({ password: '', passwordConfirm: '' }),
  };
}

export function useSignInFormState(form: SignInForm): SignInFormState {
  return useSyncExternalStore(form.subscribe, form.getState, form.getState);
}
