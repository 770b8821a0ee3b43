import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../l10n';
import { emulateDevice, leaveDevice, userAgents } from '../testing/device';
import { installFakeBridge } from '../testing/fakeBridge';
import { activateSession } from './sessionActivation';
import { fakeFetch, jsonResponse, type FakeFetch, type SentRequest } from './testing/testResponses';
import { createSignInHandlers } from './signInHandlers';
import { createSignInCommands } from './useSignIn';
import type { SignInHost } from './signInHost';

vi.mock('./sessionActivation', () => ({ activateSession: vi.fn(async () => true) }));
vi.mock('./providerClientIds', () => import('../testing/configuredClientIds'));
vi.mock('../diagnostics/crashReports', () => ({ reportGoogleSignInStage: () => {} }));

const session = { userId: '0f8fad5b-d9cb-469f-a165-70867728950e', token: 'tok', refreshToken: 'ref' };
const nonce = 'Nonce_0123456789-abcdef';

type Answers = Record<string, (request: SentRequest) => Response | Promise<Response>>;

let fetchImpl: FakeFetch;
function serviceAnswers(answers: Answers) {
  fetchImpl = fakeFetch((request) => {
    const answer = answers[new URL(request.url).pathname];
    if (!answer) throw new TypeError('Failed to fetch');
    return answer(request);
  });
  vi.stubGlobal('fetch', fetchImpl);
}
const paths = () => fetchImpl.sent.map((request) => new URL(request.url).pathname);

function setUp(origin = 'https://service.test') {
  const notices: string[] = [];
  const host = {
    origin,
    counters: { sessionGeneration: 0 },
    showNotice: (text: string) => notices.push(text),
    showNoticeKey: (key: string) => notices.push(translate(key)),
    showError: (error: unknown) => notices.push((error as Error).message),
    setSession: vi.fn(),
    setSignInOpen: vi.fn(),
    confirmReplaceLibrary: vi.fn(async () => true),
    language: () => 'de',
    openServicePage: vi.fn(async (_url: string) => {}),
  } satisfies SignInHost;
  const commands = createSignInCommands(host, (form) => createSignInHandlers(host, form));
  const notice = () => notices.filter(Boolean).at(-1);
  return { host, commands, form: commands.form, notices, notice };
}

beforeEach(() => serviceAnswers({}));
afterEach(() => {
  vi.unstubAllGlobals();
  vi.mocked(activateSession).mockReset().mockResolvedValue(true);
  leaveDevice();
});

describe('e-mail sign-in and sign-up', () => {
  it('a sign-in takes the session, closes the screen and empties the passwords', async () => {
    serviceAnswers({ '/api/v1/auth/email/login': () => jsonResponse(200, session) });
    const { host, form, commands, notice } = setUp();
    form.set({ email: '  reader@example.com ', password: ' secret words ', passwordConfirm: 'x' });
    const event = { preventDefault: vi.fn() };
    await commands.handleEmailSubmit(event);
    expect(event.preventDefault).toHaveBeenCalled();
    expect(fetchImpl.sent[0]!.body).toEqual({ email: 'reader@example.com', password: ' secret words ' });
    expect(host.counters.sessionGeneration).toBe(1);
    expect(host.setSession).toHaveBeenCalledWith(session);
    expect(host.setSignInOpen).toHaveBeenCalledWith(false);
    expect(form.getState()).toMatchObject({ password: '', passwordConfirm: '', busy: false, email: '  reader@example.com ' });
    expect(notice()).toBe('Signed in. Syncing your library.');
  });

  it('a sign-up sends the trimmed code and the language as its locale', async () => {
    serviceAnswers({ '/api/v1/auth/email/signup': () => jsonResponse(200, session) });
    const { form, commands } = setUp();
    form.set({ mode: 'signup', email: 'new@example.com', password: 'p4ssword', passwordConfirm: 'p4ssword', code: ' 123456 ' });
    await commands.handleEmailSubmit();
    expect(fetchImpl.sent[0]!.body).toEqual({ email: 'new@example.com', password: 'p4ssword', code: '123456', locale: 'de' });
  });

  it.each([
    ['the reader keeps the other library', () => vi.mocked(activateSession).mockResolvedValue(false)],
    [
      'a sign-out overtakes the activation',
      (host: SignInHost) =>
        vi.mocked(activateSession).mockImplementation(async () => {
          host.counters.sessionGeneration += 1;
          return true;
        }),
    ],
  ])('"Account switch canceled." when %s', async (_name, arrange) => {
    serviceAnswers({ '/api/v1/auth/email/login': () => jsonResponse(200, session) });
    const { host, form, commands, notice } = setUp();
    arrange(host);
    form.set({ email: 'reader@example.com', password: 'p4ssword' });
    await commands.handleEmailSubmit();
    expect(host.setSession).not.toHaveBeenCalled();
    expect(notice()).toBe('Account switch canceled.');
  });

  it('an unverified address offers the resend and shows its error in the error style', async () => {
    serviceAnswers({
      '/api/v1/auth/email/login': () =>
        jsonResponse(403, { error: 'Verify your email before signing in. You can resend the verification email.' }),
    });
    const { form, commands, notice } = setUp();
    form.set({ email: 'reader@example.com', password: 'p4ssword' });
    await commands.handleEmailSubmit();
    expect(form.getState()).toMatchObject({ verificationRequired: true, noticeError: true, busy: false });
    expect(notice()).toBe(translate('auth.emailUnverified'));
  });

  it.each([
    ['no service', '', { mode: 'login' as const }, 'The account service is temporarily unavailable. Please try again later.'],
    ['two passwords', 'https://service.test', { mode: 'signup' as const, passwordConfirm: 'other' }, 'Passwords do not match.'],
  ])('refuses without a request: %s', async (_name, origin, state, text) => {
    const { form, commands, notice } = setUp(origin);
    form.set({ email: 'reader@example.com', password: 'p4ssword', ...state });
    await commands.handleEmailSubmit();
    expect(fetchImpl.sent).toEqual([]);
    expect(notice()).toBe(text);
  });

  it('does nothing while another operation runs', async () => {
    const { form, commands, notices } = setUp();
    form.set({ busy: true, email: 'reader@example.com', password: 'p4ssword' });
    await Promise.all([commands.handleEmailSubmit(), commands.handleSendCode(), commands.handleProviderSignIn('google')]);
    expect(fetchImpl.sent).toEqual([]);
    expect(notices).toEqual([]);
  });
});

describe('e-mail codes', () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    [{ retryAfterSeconds: 0 }, 60_000],
    [{}, 60_000],
    [{ retryAfterSeconds: 1.5 }, 1500],
  ])('an answer %j holds the next request of its flow for %i ms, and only that flow', async (body, wait) => {
    vi.useFakeTimers({ toFake: ['Date'], now: 1_000_000 });
    serviceAnswers({
      '/api/v1/auth/email/signup-code': () => jsonResponse(200, body),
      '/api/v1/auth/email/forgot-code': () => jsonResponse(200, body),
    });
    const { form, commands, notice } = setUp();
    form.set({ email: 'reader@example.com', mode: 'signup' });
    await commands.handleSendCode();
    expect(form.getState().codeRetryAtByFlow).toEqual({ signup: 1_000_000 + wait, recovery: 0 });
    expect(notice()).toBe('Code sent. Enter it here to finish registration.');
    expect(fetchImpl.sent[0]!.body).toEqual({ email: 'reader@example.com', locale: 'de' });

    await commands.handleSendCode();
    expect(notice()).toBe('Wait 60 seconds before requesting another code.');
    expect(fetchImpl.sent).toHaveLength(1);

    commands.resetSignInForm(true);
    await commands.handleSendCode();
    expect(paths()).toEqual(['/api/v1/auth/email/signup-code', '/api/v1/auth/email/forgot-code']);
    expect(notice()).toBe(translate('recovery.sent'));
  });

  it('a failed request sets no cooldown; an address without a full stop after the at sign is refused', async () => {
    serviceAnswers({ '/api/v1/auth/email/signup-code': () => jsonResponse(429, { errorCode: 'tooManyCodes' }) });
    const { form, commands, notice } = setUp();
    form.set({ email: 'reader@example' });
    await commands.handleSendCode();
    expect(notice()).toBe('Enter a valid email address.');
    expect(fetchImpl.sent).toEqual([]);
    form.set({ email: 'reader@example.com' });
    await commands.handleSendCode();
    expect(notice()).toBe(translate('registration.tooManyCodes'));
    expect(form.getState().codeRetryAtByFlow.signup).toBe(0);
  });

  it('resending the verification e-mail checks the address first', async () => {
    serviceAnswers({ '/api/v1/auth/email/resend': () => jsonResponse(200, {}) });
    const { form, commands, notice } = setUp();
    form.set({ email: 'nobody' });
    await commands.handleResendVerification();
    expect(notice()).toBe('Enter your email address first.');
    form.set({ email: 'reader@example.com' });
    await commands.handleResendVerification();
    expect(notice()).toBe('If your account is unverified, a new verification email will be sent.');
    expect(paths()).toEqual(['/api/v1/auth/email/resend']);
  });
});

describe('password recovery', () => {
  it('a code buys a reset token; the new password lands in sign-in with the address kept', async () => {
    serviceAnswers({
      '/api/v1/auth/email/verify-reset-code': () => jsonResponse(200, { token: 'reset-token' }),
      '/api/v1/auth/email/reset': () => jsonResponse(200, {}),
    });
    const { form, commands, notice } = setUp();
    commands.toggleSignInMode();
    commands.resetSignInForm(true);
    form.set({ email: 'reader@example', code: '123456' });
    await commands.handleEmailSubmit();
    expect(notice()).toBe('Enter your email address before requesting a password reset.');

    form.set({ email: ' reader@example.com ' });
    await commands.handleEmailSubmit();
    expect(fetchImpl.sent[0]!.body).toEqual({ email: 'reader@example.com', code: '123456' });
    expect(form.getState()).toMatchObject({ resetToken: 'reset-token', code: '', recovering: true, mode: 'login' });

    form.set({ password: 'new words 1', passwordConfirm: 'new words 2' });
    await commands.handleEmailSubmit();
    expect(notice()).toBe('Passwords do not match.');
    form.set({ passwordConfirm: 'new words 1' });
    await commands.handleEmailSubmit();
    expect(fetchImpl.sent[1]!.body).toEqual({ token: 'reset-token', password: 'new words 1' });
    expect(form.getState()).toMatchObject({
      recovering: false,
      mode: 'login',
      resetToken: '',
      email: ' reader@example.com ',
      password: '',
      passwordConfirm: '',
    });
    expect(notice()).toBe('Password updated. Log in with your new password.');
  });

  it('leaving recovery clears the notice, the code and the passwords but keeps the address', () => {
    const { form, commands, notices } = setUp();
    commands.resetSignInForm(true);
    form.set({ email: 'reader@example.com', code: '123456', password: 'x', noticeError: true });
    notices.push('Some notice');
    commands.resetSignInForm(false);
    expect(notices.at(-1)).toBe('');
    expect(form.getState()).toMatchObject({ recovering: false, email: 'reader@example.com', code: '', password: '', noticeError: false });
  });
});

describe('provider sign-in', () => {
  const device = {
    userCode: 'BCDF-2345',
    pollToken: 'poll-1',
    verificationUrl: 'https://service.test/connect?code=BCDF-2345&provider=apple',
    expiresInSeconds: 600,
  };

  it('in a plain browser starts a device sign-in and opens its page with the chosen provider', async () => {
    emulateDevice({ agent: userAgents.windows, host: false });
    serviceAnswers({
      '/api/v1/auth/device/start': () => jsonResponse(200, device),
      '/api/v1/auth/device/poll': () => new Response(null, { status: 202 }),
    });
    const { host, form, commands } = setUp();
    await commands.handleProviderSignIn('google');
    const expected = 'https://service.test/connect?code=BCDF-2345&provider=google';
    expect(form.getState().deviceSignIn).toEqual({ ...device, verificationUrl: expected, provider: 'google' });
    expect(host.openServicePage).toHaveBeenCalledWith(expected);
    expect(form.getState().busy).toBe(false);
  });

  it('a page that cannot open is said and the device sign-in stays', async () => {
    emulateDevice({ agent: userAgents.windows, host: false });
    serviceAnswers({ '/api/v1/auth/device/start': () => jsonResponse(200, device) });
    const { host, form, commands, notice } = setUp();
    host.openServicePage.mockRejectedValue(new Error('Invalid account-linking URL'));
    await commands.handleProviderSignIn('apple');
    expect(notice()).toBe('Could not connect your account: Invalid account-linking URL');
    expect(form.getState().deviceSignIn?.provider).toBe('apple');
    await commands.openConnection();
    expect(notice()).toBe('Could not open the link. Please try again.');
  });

  describe('in the Linux host', () => {
    const inHost = (hostAnswer: () => unknown) => {
      emulateDevice({ agent: userAgents.linux, host: true });
      installFakeBridge({ 'plugin:native-auth|google_sign_in': hostAnswer });
      serviceAnswers({
        '/api/v1/auth/challenge': () => jsonResponse(200, { nonce }),
        '/api/v1/auth/google': () => jsonResponse(200, session),
      });
    };

    it('Google runs the host sign-in, never a device sign-in, and takes the session', async () => {
      inHost(() => ({ idToken: 'id' }));
      const { host, form, commands, notice } = setUp();
      await commands.handleProviderSignIn('google');
      expect(paths()).toEqual(['/api/v1/auth/challenge', '/api/v1/auth/google']);
      expect(host.setSession).toHaveBeenCalledWith(session);
      expect(form.getState().deviceSignIn).toBeNull();
      expect(notice()).toBe('Signed in. Syncing your library.');
    });

    it('Apple is not offered there', async () => {
      inHost(() => ({ idToken: 'id' }));
      const { commands, notices } = setUp();
      await commands.handleProviderSignIn('apple');
      expect(fetchImpl.sent).toEqual([]);
      expect(notices).toEqual([]);
    });

    it.each([
      ['a cancellation shows nothing', () => ({ cancelled: true }), undefined],
      ['a host failure shows its bracketed reason', () => Promise.reject('busy'), 'Google sign-in could not complete. Please try again. [native_bridge]'],
    ])('%s', async (_name, hostAnswer, text) => {
      inHost(hostAnswer);
      const { host, commands, notice } = setUp();
      await commands.handleProviderSignIn('google');
      expect(host.setSession).not.toHaveBeenCalled();
      expect(notice()).toBe(text);
    });

    it('a declined library replacement leaves the screen open without a word', async () => {
      inHost(() => ({ idToken: 'id' }));
      vi.mocked(activateSession).mockResolvedValue(false);
      const { host, commands, notice } = setUp();
      await commands.handleProviderSignIn('google');
      expect(host.setSignInOpen).not.toHaveBeenCalled();
      expect(notice()).toBeUndefined();
    });

    it('a sign-out while the provider is asked drops the result silently', async () => {
      const { host, commands, notice } = setUp();
      inHost(() => {
        host.counters.sessionGeneration += 1;
        return { idToken: 'id' };
      });
      await commands.handleProviderSignIn('google');
      expect(paths()).toEqual(['/api/v1/auth/challenge', '/api/v1/auth/google']);
      expect(activateSession).not.toHaveBeenCalled();
      expect(notice()).toBeUndefined();
    });
  });
});
