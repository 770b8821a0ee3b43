// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../l10n';
import { appClock } from '../store/serverClock';
import { AuthApiError } from './authApiError';
import {
  emailSignIn,
  emailSignUp,
  requestEmailCode,
  resendVerification,
  resetPassword,
  verifyResetCode,
} from './emailAuth';
import { fakeFetch, jsonResponse, textResponse } from './testing/testResponses';

const baseUrl = 'https://service.test/';
const userId = '0f8fad5b-d9cb-469f-a165-70867728950e';

afterEach(() => {
  setLanguage('en');
  vi.restoreAllMocks();
});

async function failure(run: Promise<unknown>): Promise<AuthApiError> {
  const error = await run.then(
    () => null,
    (reason: unknown) => reason,
  );
  expect(error).toBeInstanceOf(AuthApiError);
  return error as AuthApiError;
}

describe('a failed e-mail call becomes an AuthApiError', () => {
  const codes: [string, string][] = [
    ['invalidEmail', 'Enter a valid email address.'],
    ['codeCooldown', 'Wait 60 seconds before requesting another code.'],
    ['tooManyCodes', 'Too many code requests. Please try again later.'],
    ['mailUnavailable', 'Could not send the email. Please try again later.'],
    ['invalidRegistration', 'Enter a 6-digit code and a password of 8–256 characters.'],
    ['codeInvalid', 'The code is incorrect, expired or used too many times. Request a new code.'],
    ['accountExists', 'This account already exists. Sign in or reset your password.'],
  ];
  it.each(codes)('errorCode %s maps to its registration text', async (code, text) => {
    const fetchImpl = fakeFetch(() => jsonResponse(400, { error: 'Something', errorCode: code }));
    const error = await failure(emailSignIn({ baseUrl, email: 'a@b.co', password: 'p', fetchImpl }));
    expect([error.messageKey, error.message, error.status, error.errorCode]).toEqual([`registration.${code}`, text, 400, code]);
  });

  const sentences: [string, string, string][] = [
    ['Invalid email or password', 'auth.invalidCredentials', 'Invalid email or password.'],
    [
      'Enter a valid email and a password of 8–256 characters',
      'auth.invalidInput',
      'Enter a valid email address and a password of 8–256 characters.',
    ],
    ['Too many attempts. Try again in 15 minutes.', 'auth.rateLimited', 'Too many attempts. Please try again in 15 minutes.'],
    ['Too many attempts. Try again later.', 'auth.rateLimited', 'Too many attempts. Please try again in 15 minutes.'],
    [
      'Verify your email before signing in. You can resend the verification email.',
      'auth.emailUnverified',
      'Verify your email before signing in. You can resend the verification email.',
    ],
    ['Account changed. Sign in again.', 'auth.sessionChanged', 'Your account has changed. Please sign in again.'],
    ['Invalid request or password', 'auth.passwordInvalid', 'Use a password of 8–256 characters.'],
    ['Use a password of 8–256 characters', 'auth.passwordInvalid', 'Use a password of 8–256 characters.'],
    [
      'This email link expired or was already used. Request a new one.',
      'auth.linkExpired',
      'This email link has expired or has already been used. Request a new one.',
    ],
  ];
  it.each(sentences)('the sentence "%s" maps to %s', async (sentence, key, text) => {
    const fetchImpl = fakeFetch(() => jsonResponse(401, { error: sentence }));
    const error = await failure(emailSignIn({ baseUrl, email: 'a@b.co', password: 'p', fetchImpl }));
    expect([error.messageKey, error.message, error.status, error.errorCode]).toEqual([key, text, 401, undefined]);
  });

  const unavailable = 'The account service is temporarily unavailable. Please try again later.';
  const cooldownOverSentence = { error: 'Invalid email or password', errorCode: 'codeCooldown' };
  it.each([
    ['a listed code wins over a listed sentence', jsonResponse(429, cooldownOverSentence), 'registration.codeCooldown', 429, 'codeCooldown'],
    ['an unlisted code and sentence', jsonResponse(418, { error: 'No tea', errorCode: 'teapot' }), 'app.1ec2771016df', 418, 'teapot'],
    ['a listed sentence with a full stop added', jsonResponse(401, { error: 'Invalid email or password.' }), 'app.1ec2771016df', 401],
    ['an en dash turned hyphen', jsonResponse(400, { error: 'Use a password of 8-256 characters' }), 'app.1ec2771016df', 400],
    ['a code that is no text', jsonResponse(400, { error: 'Invalid email or password', errorCode: 7 }), 'auth.invalidCredentials', 400],
    ['a failure with an HTML body', textResponse(502, '<html>Bad gateway</html>'), 'app.1ec2771016df', 0],
    ['a success with an HTML body', textResponse(200, '<html>Welcome</html>'), 'app.1ec2771016df', 0],
    ['a failure whose JSON is null', jsonResponse(500, null), 'app.1ec2771016df', 500],
  ] as [string, Response, string, number, string?][])('%s', async (_case, response, key, status, errorCode) => {
    const fetchImpl = fakeFetch(() => response);
    const error = await failure(emailSignIn({ baseUrl, email: 'a@b.co', password: 'p', fetchImpl }));
    expect([error.messageKey, error.status, error.errorCode]).toEqual([key, status, errorCode]);
    if (key === 'app.1ec2771016df') expect(error.message).toBe(unavailable);
  });

  it('a network failure is the service being unavailable, with status 0', async () => {
    const fetchImpl = fakeFetch(() => Promise.reject(new TypeError('Failed to fetch')));
    const error = await failure(requestEmailCode({ baseUrl, email: 'a@b.co', locale: 'en', recovering: false, fetchImpl }));
    expect([error.messageKey, error.message, error.status]).toEqual(['app.1ec2771016df', unavailable, 0]);
  });

  it('takes its text from the language of the moment it is made, and keeps its key', async () => {
    setLanguage('de');
    const fetchImpl = fakeFetch(() => jsonResponse(401, { error: 'Invalid email or password' }));
    const error = await failure(emailSignIn({ baseUrl, email: 'a@b.co', password: 'p', fetchImpl }));
    expect([error.messageKey, error.message]).toEqual(['auth.invalidCredentials', 'E-Mail-Adresse oder Passwort ungültig.']);
  });
});

describe('e-mail calls', () => {
  const session = { userId, token: 'bearer-1', refreshToken: 'refresh-1' };

  it('post JSON to their paths without an authorization header', async () => {
    const fetchImpl = fakeFetch(({ url }) => {
      if (url.endsWith('/verify-reset-code')) return jsonResponse(200, { token: 'reset-1' });
      if (url.endsWith('/login') || url.endsWith('/signup')) return jsonResponse(200, session);
      return jsonResponse(200, {});
    });
    await emailSignIn({ baseUrl, email: 'a@b.co', password: 'secret-pw', fetchImpl });
    await emailSignUp({ baseUrl, email: 'a@b.co', password: 'secret-pw', code: '123456', locale: 'fr', fetchImpl });
    await resendVerification({ baseUrl, email: 'a@b.co', fetchImpl });
    await requestEmailCode({ baseUrl, email: 'a@b.co', locale: 'ja', recovering: false, fetchImpl });
    await requestEmailCode({ baseUrl, email: 'a@b.co', locale: 'ja', recovering: true, fetchImpl });
    await verifyResetCode({ baseUrl, email: 'a@b.co', code: '654321', fetchImpl });
    await resetPassword({ baseUrl, token: 'reset-1', password: 'new-secret', fetchImpl });

    expect(fetchImpl.sent.map(({ url, method, body }) => [method, url, body])).toEqual([
      ['POST', 'https://service.test/api/v1/auth/email/login', { email: 'a@b.co', password: 'secret-pw' }],
      ['POST', 'https://service.test/api/v1/auth/email/signup', { email: 'a@b.co', password: 'secret-pw', code: '123456', locale: 'fr' }],
      ['POST', 'https://service.test/api/v1/auth/email/resend', { email: 'a@b.co' }],
      ['POST', 'https://service.test/api/v1/auth/email/signup-code', { email: 'a@b.co', locale: 'ja' }],
      ['POST', 'https://service.test/api/v1/auth/email/forgot-code', { email: 'a@b.co', locale: 'ja' }],
      ['POST', 'https://service.test/api/v1/auth/email/verify-reset-code', { email: 'a@b.co', code: '654321' }],
      ['POST', 'https://service.test/api/v1/auth/email/reset', { token: 'reset-1', password: 'new-secret' }],
    ]);
    for (const request of fetchImpl.sent) {
      expect(request.headers).toEqual({ 'content-type': 'application/json' });
    }
  });

  it('a sign-in returns only the three session texts and calibrates the clock from the answer', async () => {
    const observe = vi.spyOn(appClock, 'observe');
    const fetchImpl = fakeFetch(() =>
      jsonResponse(200, { ...session, displayName: 'Extra' }, { 'x-tervalon-server-time': '1800000000000' }),
    );
    await expect(emailSignIn({ baseUrl, email: 'a@b.co', password: 'p', fetchImpl })).resolves.toEqual(session);
    expect(observe).toHaveBeenCalledWith(userId, 1800000000000, expect.any(Number));
  });

  it.each([
    ['login', { userId, refreshToken: 'r' }],
    ['signup', { userId, token: 't', refreshToken: 7 }],
  ])('a %s answer without the three texts is an invalid session and feeds no clock', async (path, body) => {
    const observe = vi.spyOn(appClock, 'observe');
    const fetchImpl = fakeFetch(() => jsonResponse(200, body, { 'x-tervalon-server-time': '1800000000000' }));
    const call =
      path === 'login'
        ? emailSignIn({ baseUrl, email: 'a@b.co', password: 'p', fetchImpl })
        : emailSignUp({ baseUrl, email: 'a@b.co', password: 'p', code: '1', locale: 'en', fetchImpl });
    const error = await call.catch((reason: unknown) => reason as Error);
    expect(error).not.toBeInstanceOf(AuthApiError);
    expect((error as Error).message).toBe('Invalid account session');
    expect(observe).not.toHaveBeenCalled();
  });

  it.each([
    [undefined, 60],
    [0, 60],
    [12, 12],
    ['30', 30],
    [-5, 1],
    ['soon', 60],
    [null, 60],
  ])('a code request answered with retryAfterSeconds %j waits %d seconds', async (retryAfterSeconds, seconds) => {
    const fetchImpl = fakeFetch(() => jsonResponse(200, retryAfterSeconds === undefined ? {} : { retryAfterSeconds }));
    await expect(requestEmailCode({ baseUrl, email: 'a@b.co', locale: 'en', recovering: true, fetchImpl })).resolves.toBe(seconds);
  });

  it.each([[{}], [{ token: '' }], [{ token: 42 }], [null]])('a reset code answered with %j is an incorrect code', async (body) => {
    const fetchImpl = fakeFetch(() => jsonResponse(200, body));
    await expect(verifyResetCode({ baseUrl, email: 'a@b.co', code: '1', fetchImpl })).rejects.toThrow(
      'The code is incorrect, expired or used too many times. Request a new code.',
    );
  });
});
