// A stand-in for the sign-in screen's handlers while their chunk is on its
// way: a press before it arrives waits for it, and a form's submission is
// stopped at once, before the wait.
import type { SignInForm } from '../../account/signInForm';
import type { SignInHandlers } from '../../account/signInHandlers';
import type { SignInHost } from '../../account/signInHost';
import { lateModule } from '../../core/lateModule';

export const signInChunk = lateModule(() => import('../../account/signInHandlers'));

export function lateSignInHandlers(host: SignInHost, form: SignInForm): SignInHandlers {
  let made: SignInHandlers | undefined;
  const madeNow = () => {
    const chunk = signInChunk.loaded();
    return chunk ? (made ??= chunk.createSignInHandlers(host, form)) : undefined;
  };
  const handlers = async () => madeNow() ?? (await signInChunk.load(), madeNow()!);
  return {
    async handleEmailSubmit(event) {
      event?.preventDefault();
      await (await handlers()).handleEmailSubmit(event);
    },
    handleRecoverySubmit: async () => (await handlers()).handleRecoverySubmit(),
    handleSendCode: async () => (await handlers()).handleSendCode(),
    handleResendVerification: async () => (await handlers()).handleResendVerification(),
    handleProviderSignIn: async (provider) => (await handlers()).handleProviderSignIn(provider),
    handleNativeSignIn: async (provider) => (await handlers()).handleNativeSignIn(provider),
    openConnection: async () => (await handlers()).openConnection(),
    watchDeviceSignIn() {
      // Only the handlers start a device sign-in, so their code is there once
      // the form holds one; from then on their own watch follows the form.
      let stop: (() => void) | undefined;
      const follow = () => {
        if (!stop && form.getState().deviceSignIn) stop = madeNow()?.watchDeviceSignIn();
      };
      const unsubscribe = form.subscribe(follow);
      follow();
      return () => {
        unsubscribe();
        stop?.();
      };
    },
  };
}
