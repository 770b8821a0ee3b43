// The e-mail side of the sign-in screen: sign-in, sign-up with a mailed code,
// the verification e-mail and password recovery.
import { AuthApiError } from './authApiError';
import { emailSignIn, emailSignUp, requestEmailCode, resendVerification, resetPassword, verifyResetCode } from './emailAuth';
import { isEmailAddress } from './emailAddress';
import { activateSession } from './sessionActivation';
import type { SignInForm } from './signInForm';
import type { SignInHost } from './signInHost';

export interface EmailHandlers {
  handleEmailSubmit(event?: { preventDefault(): void }): Promise<void>;
  handleRecoverySubmit(): Promise<void>;
  handleSendCode(): Promise<void>;
  handleResendVerification(): Promise<void>;
}

const unavailable = 'app.1ec2771016df';

export function createEmailHandlers(host: SignInHost, form: SignInForm): EmailHandlers {
  const state = form.getState;
  const address = () => state().email.trim();
  const call = () => ({ baseUrl: host.origin });

  async function handleRecoverySubmit(): Promise<void> {
    if (state().busy) return;
    if (!host.origin) {
      host.showNoticeKey(unavailable);
      return;
    }
    if (!isEmailAddress(address())) {
      host.showNoticeKey('app.8a592d67f3c5');
      return;
    }
    if (!state().recovering) return;
    form.set({ busy: true });
    try {
      const { resetToken, password, passwordConfirm } = state();
      if (resetToken) {
        if (password !== passwordConfirm) {
          host.showNoticeKey('auth.passwordMismatch');
          return;
        }
        await resetPassword({ ...call(), token: resetToken, password });
        form.resetSignInForm(false);
        host.showNoticeKey('web.9ad6dc58b27d');
      } else {
        const token = await verifyResetCode({ ...call(), email: address(), code: state().code.trim() });
        form.set({ resetToken: token, code: '', password: '', passwordConfirm: '' });
        host.showNotice('');
      }
    } catch (error) {
      host.showError(error);
    } finally {
      form.set({ busy: false });
    }
  }

  async function handleEmailSubmit(event?: { preventDefault(): void }): Promise<void> {
    event?.preventDefault();
    if (state().busy) return;
    if (state().recovering) {
      await handleRecoverySubmit();
      return;
    }
    if (!host.origin) {
      host.showNoticeKey(unavailable);
      return;
    }
    const { mode, password, passwordConfirm, code } = state();
    if (mode === 'signup' && password !== passwordConfirm) {
      host.showNoticeKey('auth.passwordMismatch');
      return;
    }
    host.showNotice('');
    form.set({ noticeError: false, busy: true });
    try {
      const session =
        mode === 'signup'
          ? await emailSignUp({ ...call(), email: address(), password, code: code.trim(), locale: host.language() })
          : await emailSignIn({ ...call(), email: address(), password });
      const generation = (host.counters.sessionGeneration += 1);
      const activated = await activateSession(session, host.confirmReplaceLibrary);
      if (!activated || host.counters.sessionGeneration !== generation) {
        host.showNoticeKey('app.29a8a3e9ed0c');
        return;
      }
      host.setSession(session);
      host.setSignInOpen(false);
      form.clearPasswords();
      host.showNoticeKey('app.08ab99b7b14f');
    } catch (error) {
      form.set({
        verificationRequired: error instanceof AuthApiError && error.messageKey === 'auth.emailUnverified',
        noticeError: true,
      });
      host.showError(error);
    } finally {
      form.set({ busy: false });
    }
  }

  async function handleSendCode(): Promise<void> {
    if (state().busy || !host.origin) return;
    if (!isEmailAddress(address())) {
      host.showNoticeKey('registration.invalidEmail');
      return;
    }
    const recovering = state().recovering;
    const flow = recovering ? 'recovery' : 'signup';
    if (Date.now() < state().codeRetryAtByFlow[flow]) {
      host.showNoticeKey('registration.codeCooldown');
      return;
    }
    form.set({ busy: true });
    host.showNotice('');
    try {
      const seconds = await requestEmailCode({ ...call(), email: address(), locale: host.language(), recovering });
      form.set({ codeRetryAtByFlow: { ...state().codeRetryAtByFlow, [flow]: Date.now() + seconds * 1000 } });
      host.showNoticeKey(recovering ? 'recovery.sent' : 'registration.codeSent');
    } catch (error) {
      host.showError(error);
    } finally {
      form.set({ busy: false });
    }
  }

  async function handleResendVerification(): Promise<void> {
    if (state().busy || !host.origin) return;
    if (!isEmailAddress(address())) {
      host.showNoticeKey('app.70890f406dc2');
      return;
    }
    if (state().recovering) return;
    form.set({ busy: true });
    try {
      await resendVerification({ ...call(), email: address() });
      host.showNoticeKey('app.8f3c959d9349');
    } catch (error) {
      host.showError(error);
    } finally {
      form.set({ busy: false });
    }
  }

  return { handleEmailSubmit, handleRecoverySubmit, handleSendCode, handleResendVerification };
}
