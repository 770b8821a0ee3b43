// The App's sign-in: the form's state, the handlers behind the screen, and the
// polling of a browser device sign-in, which the application session starts.
import type { EmailHandlers } from './emailHandlers';
import type { ProviderHandlers } from './providerHandlers';
import { createSignInForm, useSignInFormState, type SignInForm, type SignInFormState } from './signInForm';
import type { SignInHandlers } from './signInHandlers';
import type { SignInHost } from './signInHost';

export interface SignInCommands extends EmailHandlers, Omit<ProviderHandlers, 'watchDeviceSignIn'> {
  form: SignInForm;
  toggleSignInMode(): void;
  resetSignInForm(recovering: boolean): void;
  clearPasswords(): void;
  /** Closes the screen over the application; the fields but the passwords stay. */
  closeSignInDialog(): void;
  /** Leaves a device sign-in; its polling ends. */
  cancelDeviceSignIn(): void;
  /** Leaves the screen for the library without an account. */
  continueLocal(): void;
}

export type SignInController = SignInFormState & SignInCommands;

export type SignInSession = SignInCommands & Pick<ProviderHandlers, 'watchDeviceSignIn'>;

/** `makeHandlers`: the e-mail and provider handlers for the form (createSignInHandlers, or the App's stand-in while they load). */
export function createSignInCommands(host: SignInHost, makeHandlers: (form: SignInForm) => SignInHandlers): SignInSession {
  const form = createSignInForm(() => host.showNotice(''));
  return {
    form,
    toggleSignInMode: form.toggleSignInMode,
    resetSignInForm: form.resetSignInForm,
    clearPasswords: form.clearPasswords,
    ...makeHandlers(form),
    closeSignInDialog() {
      host.setSignInOpen(false);
      form.clearPasswords();
    },
    cancelDeviceSignIn() {
      form.set({ deviceSignIn: null });
      host.showNotice('');
    },
    continueLocal() {
      form.set({ deviceSignIn: null });
      host.setSignInOpen(false);
      form.resetSignInForm(false);
      form.clearPasswords();
    },
  };
}

/** Re-renders the screen whenever the form changes. */
export function useSignIn(commands: SignInCommands): SignInController {
  const state = useSignInFormState(commands.form);
  return { ...state, ...commands };
}
