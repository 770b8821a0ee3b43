import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { emulateDevice, leaveDevice, userAgents } from '../testing/device';
import { SignInScreen, type SignInScreenProps } from './SignInScreen';

const noop = () => {};
const base: SignInScreenProps = {
  ready: true,
  mode: 'login',
  email: '',
  password: '',
  passwordConfirm: '',
  code: '',
  busy: false,
  notice: '',
  noticeError: false,
  connection: null,
  recovering: false,
  resetting: false,
  codeRetryAt: 0,
  verificationRequired: false,
  brand: null,
  legal: null,
  onEmail: noop,
  onPassword: noop,
  onPasswordConfirm: noop,
  onCode: noop,
  onSubmit: noop,
  onMode: noop,
  onRecover: noop,
  onRecoveryBack: noop,
  onSendCode: noop,
  onResend: noop,
  onProvider: noop,
  onCancel: noop,
  onOpenConnection: noop,
  onContinueLocal: noop,
};

function show(props: Partial<SignInScreenProps> = {}) {
  return render(<SignInScreen {...base} {...props} />);
}

const field = (selector: string) => document.querySelector<HTMLInputElement>(selector);
const buttonNamed = (name: string | RegExp) => screen.queryByRole('button', { name });

afterEach(() => {
  cleanup();
  leaveDevice();
  vi.useRealTimers();
});

describe('form steps', () => {
  it.each([
    ['sign-in', {}, 'Welcome back.', ['email', 'current-password'], 'Log in', true],
    ['sign-up', { mode: 'signup' as const }, 'Create your space.', ['email', 'new-password', 'new-password', 'one-time-code'], 'Create account', false],
    ['recovery', { recovering: true }, 'Reset your password', ['email', 'one-time-code'], 'Verify code', false],
    ['new password', { recovering: true, resetting: true }, 'Choose a new password.', ['new-password', 'new-password'], 'Save password', false],
  ])('%s shows its fields', (_name, props, title, autocompletes, submit, forgot) => {
    show(props);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe(title);
    const inputs = [...document.querySelectorAll<HTMLInputElement>('form input')];
    expect(inputs.map((input) => input.autocomplete)).toEqual(autocompletes);
    for (const input of inputs) expect(input.required).toBe(true);
    expect(screen.getByRole('button', { name: submit }).getAttribute('type')).toBe('submit');
    expect(document.getElementById('forgot-password') !== null).toBe(forgot);
  });

  it('holds each field to its rule', () => {
    show({ mode: 'signup' });
    const email = field('input[type="email"]')!;
    expect(email.getAttribute('dir')).toBe('ltr');
    expect(email.placeholder).toBe('you@example.com');
    for (const password of document.querySelectorAll<HTMLInputElement>('input[type="password"]')) {
      expect([password.minLength, password.maxLength]).toEqual([8, 256]);
    }
    const code = screen.getByRole('textbox', { name: 'Email verification code' }) as HTMLInputElement;
    expect([code.pattern, code.maxLength, code.inputMode]).toEqual(['[0-9]{6}', 6, 'numeric']);
    cleanup();
    show({ mode: 'signup', email: 'reader@example.com', password: 'p4ssword', passwordConfirm: 'p4ssword', code: '12a456' });
    expect(document.querySelector('form')!.checkValidity()).toBe(false);
    cleanup();
    show({ mode: 'signup', email: 'reader@example.com', password: 'p4ssword', passwordConfirm: 'p4ssword', code: '123456' });
    expect(document.querySelector('form')!.checkValidity()).toBe(true);
  });

  it('while busy, disables every control and says "Please wait…"', () => {
    show({ busy: true });
    expect(buttonNamed('Please wait…')).not.toBeNull();
    const enabled = [...document.querySelectorAll<HTMLButtonElement>('main button, main input')].filter(
      (control) => !control.matches(':disabled'),
    );
    expect(enabled).toEqual([]);
  });

  it('in recovery offers no provider and no mode switch, but "Continue as guest" and the way back', () => {
    show({ recovering: true });
    expect(buttonNamed(/Google/)).toBeNull();
    expect(buttonNamed('Create an account')).toBeNull();
    expect(buttonNamed('Continue as guest')).not.toBeNull();
    expect(buttonNamed('Back to sign-in')).not.toBeNull();
  });

  it('while not ready shows only the waiting texts', () => {
    show({ ready: false });
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Connecting to your bookshelf…');
    expect(document.querySelector('form')).toBeNull();
    expect(buttonNamed('Continue as guest')).toBeNull();
  });
});

describe('code countdown', () => {
  it('counts whole seconds up, then offers "Send code" again', async () => {
    vi.useFakeTimers({ now: 1_000_000 });
    show({ mode: 'signup', codeRetryAt: 1_000_000 + 59_200 });
    expect(document.querySelector('.auth-send-code')?.textContent).toBe('Resend in 60s');
    expect(buttonNamed('Resend in 60s')?.matches(':disabled')).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(58_000));
    expect(buttonNamed('Resend in 2s')).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(buttonNamed('Resend in 1s')).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(buttonNamed('Send code')?.matches(':disabled')).toBe(false);
    cleanup();
    show({ mode: 'signup', codeRetryAt: Date.now() + 400 });
    expect(buttonNamed('Resend in 1s')).not.toBeNull();
  });
});

describe('providers and notices', () => {
  it.each([
    ['the Linux host', userAgents.linux, true, ['Google']],
    ['a plain browser', userAgents.linux, false, ['Google', 'Apple']],
    ['the Android host without a server client id', userAgents.androidPhone, true, []],
  ])('in %s the row offers its providers', (_name, agent, host, names) => {
    emulateDevice({ agent, host });
    show();
    const row = [...document.querySelectorAll('.auth-provider')].map((button) => button.textContent);
    expect(row).toEqual(names);
    expect(screen.queryByText('Or continue with') !== null).toBe(names.length > 0);
  });

  it('after Google was pressed, a notice shows again below the row as an alert', () => {
    const onProvider = vi.fn();
    const { rerender } = show({ onProvider });
    fireEvent.click(buttonNamed('Google')!);
    expect(onProvider).toHaveBeenCalledWith('google');
    rerender(<SignInScreen {...base} busy onProvider={onProvider} />);
    expect(document.querySelector('.auth-provider')!.textContent).toBe('Please wait…');
    rerender(<SignInScreen {...base} notice="Invalid email or password" noticeError onProvider={onProvider} />);
    const alerts = screen.getAllByRole('alert').map((element) => element.className);
    expect(alerts).toEqual(['auth-notice auth-login-notice', 'auth-notice auth-provider-notice']);
  });

  it.each([
    ['sign-in', {}, 'alert', 'auth-notice auth-login-notice'],
    ['sign-up', { mode: 'signup' as const }, 'status', 'auth-notice'],
    ['recovery', { recovering: true }, 'status', 'auth-notice'],
  ])('a failure notice in %s', (_name, props, role, className) => {
    show({ ...props, notice: 'Failed', noticeError: true });
    expect(screen.getByRole(role, { name: '' }).className).toBe(className);
  });

  it('offers the verification e-mail again only in sign-in', () => {
    const onResend = vi.fn();
    const { rerender } = show({ verificationRequired: true, onResend });
    fireEvent.click(buttonNamed('Resend verification email')!);
    expect(onResend).toHaveBeenCalled();
    rerender(<SignInScreen {...base} mode="signup" verificationRequired />);
    expect(buttonNamed('Resend verification email')).toBeNull();
  });
});

describe('device sign-in panel', () => {
  const connection = {
    userCode: 'BCDF-2345',
    pollToken: 'p',
    verificationUrl: 'https://service.test/connect?code=BCDF-2345&provider=apple',
    expiresInSeconds: 600,
    provider: 'apple' as const,
  };

  it('shows the code for Apple, not for Google, and opens the page through the App', () => {
    const onOpenConnection = vi.fn();
    const { rerender } = show({ connection, onOpenConnection, notice: 'Waiting' });
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Connect your device.');
    expect(document.querySelector('.connection-code')?.textContent).toBe('BCDF-2345');
    const link = screen.getByRole('link', { name: 'Open account connection page ↗' });
    expect(link.getAttribute('rel')).toBe('noreferrer');
    expect(fireEvent.click(link)).toBe(false);
    expect(onOpenConnection).toHaveBeenCalled();
    expect(screen.getByRole('status').textContent).toBe('Waiting');
    rerender(<SignInScreen {...base} connection={{ ...connection, provider: 'google' }} />);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Sign in with Google');
    expect(document.querySelector('.connection-code')).toBeNull();
  });
});
