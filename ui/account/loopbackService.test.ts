// The account client against the loopback stand-in of the service, started
// here: the flows a reader goes through, the service's own refusals as the
// client maps them, and the faults of a real network.
import { request as httpRequest } from 'node:http';
import { IDBFactory } from 'fake-indexeddb';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import {
  startAccountService,
  type AccountService,
  type FaultDescription,
  type LoggedRequest,
  type MailMessage,
} from '../../e2e/standins/account-service.mjs';
import { readBrowserLibrary } from '../store/migration';
import { clockNow } from '../store/serverClock';
import { readLibraryOwner } from '../store/storeClient';
import { fetchAccountProfile } from './accountProfile';
import type { AccountSession } from './accountSession';
import { AuthApiError } from './authApiError';
import { pollDeviceSignIn, startDeviceSignIn } from './deviceSignIn';
import { emailSignIn, emailSignUp, requestEmailCode, resetPassword, verifyResetCode } from './emailAuth';
import { activateSession } from './sessionActivation';
import { refreshSession } from './sessionRefresh';
import { readSession, sessionStorageKey } from './sessionStore';
import { signOutSession } from './sessionSignOut';

let service: AccountService;
let baseUrl = '';

beforeAll(async () => {
  service = await startAccountService();
  baseUrl = `${service.origin}/`;
});

afterAll(() => service.close());

beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
  await service.control('POST', '/__test/reset');
  await service.control('POST', '/__test/clock', { skewMs: 0 });
});

const password = 'correct horse';
const confirmNo = async () => false;

async function mailedCode(to: string, purpose: MailMessage['purpose']): Promise<string> {
  const { messages } = await service.control<{ messages: MailMessage[] }>('GET', `/__test/mailbox?to=${encodeURIComponent(to)}`);
  const code = messages.filter((message) => message.purpose === purpose).at(-1)?.code;
  expect(code).toMatch(/^\d{6}$/);
  return code!;
}

async function signedUp(email: string): Promise<AccountSession> {
  await requestEmailCode({ baseUrl, email, locale: 'en', recovering: false });
  return emailSignUp({ baseUrl, email, password, code: await mailedCode(email, 'signup'), locale: 'en' });
}

const arm = (fault: FaultDescription) => service.control('POST', '/__test/faults', fault);
const requests = async () => (await service.control<{ requests: LoggedRequest[] }>('GET', '/__test/requests')).requests;
const keyOf = (run: Promise<unknown>) =>
  run.then(
    () => 'resolved',
    (error: unknown) => (error instanceof AuthApiError ? error.messageKey : (error as Error).message),
  );

describe('e-mail accounts against the loopback service', () => {
  it('signs up with a mailed code, reads the profile and binds the library on activation', async () => {
    const session = await signedUp('Reader@Example.com');
    expect(session.userId).toMatch(/^[0-9a-f-]{36}$/);
    const profile = await fetchAccountProfile(baseUrl, session.token, session.userId);
    expect(profile).toEqual({
      userId: session.userId,
      emailPassword: true,
      email: 'reader@example.com',
      displayName: '',
      avatarUrl: '',
      providers: [],
    });
    await expect(activateSession(session, confirmNo)).resolves.toBe(true);
    expect(await readLibraryOwner()).toBe(session.userId);
    expect(readSession()).toEqual(session);
  });

  it('maps the service\'s own refusals', async () => {
    const email = 'ada@example.com';
    await signedUp(email);
    await service.control('POST', '/__test/users', { email: 'new@example.com', password, verified: false });
    expect(await keyOf(emailSignIn({ baseUrl, email, password: 'wrong password' }))).toBe('auth.invalidCredentials');
    expect(await keyOf(emailSignIn({ baseUrl, email, password: 'short' }))).toBe('auth.invalidInput');
    expect(await keyOf(emailSignIn({ baseUrl, email: 'new@example.com', password }))).toBe('auth.emailUnverified');
    expect(await keyOf(requestEmailCode({ baseUrl, email, locale: 'en', recovering: false }))).toBe('registration.accountExists');
    expect(await keyOf(requestEmailCode({ baseUrl, email: 'not an address', locale: 'en', recovering: false }))).toBe(
      'registration.invalidEmail',
    );
    await requestEmailCode({ baseUrl, email: 'later@example.com', locale: 'en', recovering: false });
    expect(await keyOf(requestEmailCode({ baseUrl, email: 'later@example.com', locale: 'en', recovering: false }))).toBe(
      'registration.codeCooldown',
    );
    expect(await keyOf(emailSignUp({ baseUrl, email: 'later@example.com', password, code: '12345', locale: 'en' }))).toBe(
      'registration.invalidRegistration',
    );
    await expect(emailSignIn({ baseUrl, email, password })).resolves.toMatchObject({ token: expect.any(String) });
  });

  it('resets a forgotten password with a mailed code; the old password and sessions stop working', async () => {
    const email = 'grace@example.com';
    const before = await signedUp(email);
    await expect(requestEmailCode({ baseUrl, email, locale: 'de', recovering: true })).resolves.toBe(60);
    const token = await verifyResetCode({ baseUrl, email, code: await mailedCode(email, 'reset') });
    await resetPassword({ baseUrl, token, password: 'a new password' });
    expect(await keyOf(resetPassword({ baseUrl, token, password: 'another one' }))).toBe('auth.linkExpired');
    expect(await keyOf(emailSignIn({ baseUrl, email, password }))).toBe('auth.invalidCredentials');
    await expect(emailSignIn({ baseUrl, email, password: 'a new password' })).resolves.toMatchObject({ userId: before.userId });
    expect(await keyOf(fetchAccountProfile(baseUrl, before.token, before.userId))).toBe('Account profile (401)');
  });

  it('calibrates the record clock from a sign-in across a skewed service clock', async () => {
    const skewMs = 3_600_000;
    await service.control('POST', '/__test/clock', { skewMs });
    const session = await signedUp('clock@example.com');
    expect(clockNow(session.userId) - Date.now()).toBeGreaterThan(skewMs - 5000);
  });
});

describe('sessions against the loopback service', () => {
  async function storedSession(): Promise<AccountSession> {
    const session = await signedUp(`s${Math.random().toString(36).slice(2)}@example.com`);
    await activateSession(session, confirmNo);
    return session;
  }

  it('rotates the refresh token; a refresh whose answer was lost is repeated as the same attempt', async () => {
    const first = await storedSession();
    const second = await refreshSession(baseUrl);
    expect(second?.refreshToken).not.toBe(first.refreshToken);

    // The service rotates, but the answer breaks off on the way back.
    await arm({ path: '/api/v1/auth/refresh', kind: 'truncate' });
    await expect(refreshSession(baseUrl)).resolves.toEqual(second);
    const third = await refreshSession(baseUrl);
    const attempts = (await requests())
      .filter((request) => request.path === '/api/v1/auth/refresh')
      .map((request) => request.body as { refreshToken: string; attemptId: string });
    expect(attempts[2]).toEqual(attempts[1]);
    expect(third?.refreshToken).not.toBe(second!.refreshToken);
    await expect(fetchAccountProfile(baseUrl, third!.token, first.userId)).resolves.toMatchObject({ userId: first.userId });
    expect(JSON.parse(localStorage.getItem(sessionStorageKey)!)).toEqual(third);

    // The session's one place in a browser is its local-storage key: not another key, not the library.
    const secrets = [first, second!, third!].flatMap((session) => [session.token, session.refreshToken]);
    const elsewhere = [
      ...Object.keys(localStorage).filter((key) => key !== sessionStorageKey).map((key) => localStorage.getItem(key)),
      ...Object.keys(sessionStorage).map((key) => sessionStorage.getItem(key)),
      JSON.stringify(await readBrowserLibrary()),
    ].join('\n');
    for (const secret of secrets) expect(elsewhere).not.toContain(secret);
  });

  it.each([
    ['a server failure', { path: '/api/v1/auth/refresh', kind: 'status', status: 503 }],
    ['a dropped connection', { path: '/api/v1/auth/refresh', kind: 'drop' }],
    ['a broken-off answer', { path: '/api/v1/auth/refresh', kind: 'truncate' }],
  ] as [string, FaultDescription][])('keeps the session through %s', async (_name, fault) => {
    const session = await storedSession();
    await arm(fault);
    await expect(refreshSession(baseUrl)).resolves.toEqual(session);
    expect(readSession()).toEqual(session);
  });

  it('signs the reader out when the service refuses the refresh token', async () => {
    const session = await storedSession();
    const { email } = await fetchAccountProfile(baseUrl, session.token, session.userId);
    await service.control('POST', '/__test/sessions/end', { email });
    await expect(refreshSession(baseUrl)).resolves.toBeNull();
    expect(localStorage.getItem(sessionStorageKey)).toBeNull();
    expect(await readLibraryOwner()).toBe(session.userId);
  });

  it('signs out at the service: the token and refresh token stop working', async () => {
    const session = await storedSession();
    await signOutSession(baseUrl, session.token, undefined, session.userId);
    expect(readSession()).toBeNull();
    expect(await keyOf(fetchAccountProfile(baseUrl, session.token, session.userId))).toBe('Account profile (401)');
    localStorage.setItem(sessionStorageKey, JSON.stringify(session));
    await expect(refreshSession(baseUrl)).resolves.toBeNull();
  });

  it('signs in a device once the reader approves its code', async () => {
    const owner = await signedUp('device@example.com');
    const device = await startDeviceSignIn(baseUrl);
    expect(device.verificationUrl).toBe(`${service.origin}/connect?code=${encodeURIComponent(device.userCode)}`);
    await expect(pollDeviceSignIn(baseUrl, device)).resolves.toBeNull();
    await service.control('POST', '/__test/device/approve', { userCode: device.userCode, email: 'device@example.com' });
    const session = await pollDeviceSignIn(baseUrl, device);
    expect(session?.userId).toBe(owner.userId);
    expect(await keyOf(pollDeviceSignIn(baseUrl, device))).toBe('Account connection failed (400)');
  });

  it('reports a dropped or broken-off profile read as the service being unavailable', async () => {
    const session = await storedSession();
    const unavailable = 'The account service is temporarily unavailable. Please try again later.';
    for (const kind of ['drop', 'truncate'] as const) {
      await arm({ path: '/api/v1/account/profile', kind });
      expect(await keyOf(fetchAccountProfile(baseUrl, session.token, session.userId))).toBe(unavailable);
    }
  });
});

describe('the stand-in\'s CORS', () => {
  function raw(method: string, path: string, headers: Record<string, string>) {
    return new Promise<{ status: number; headers: Record<string, string | string[] | undefined> }>((resolve, reject) => {
      const request = httpRequest(`${service.origin}${path}`, { method, headers }, (response) => {
        response.resume();
        resolve({ status: response.statusCode ?? 0, headers: response.headers });
      });
      request.on('error', reject);
      request.end();
    });
  }

  it('lets the app\'s origin send its headers and read the server time', async () => {
    const preflight = await raw('OPTIONS', '/api/v1/account/profile', {
      origin: 'tervalon://localhost',
      'access-control-request-method': 'PUT',
      'access-control-request-headers': 'authorization,content-type,x-content-sha256',
    });
    expect(preflight.status).toBe(204);
    expect(preflight.headers['access-control-allow-origin']).toBe('tervalon://localhost');
    expect(String(preflight.headers['access-control-allow-headers']).split(', ')).toEqual(
      expect.arrayContaining(['authorization', 'content-type', 'x-content-sha256']),
    );
    expect(preflight.headers['access-control-allow-methods']).toContain('PUT');

    const answer = await raw('POST', '/api/v1/auth/device/start', { origin: 'tervalon://localhost' });
    expect(answer.headers['access-control-allow-origin']).toBe('tervalon://localhost');
    expect(answer.headers['access-control-expose-headers']).toBe('x-tervalon-server-time');
    expect(Number(answer.headers['x-tervalon-server-time'])).toBeGreaterThan(0);
  });

  it('gives another origin nothing to read', async () => {
    const preflight = await raw('OPTIONS', '/api/v1/auth/refresh', {
      origin: 'https://elsewhere.example',
      'access-control-request-method': 'POST',
    });
    expect(preflight.status).toBe(403);
    const answer = await raw('POST', '/api/v1/auth/device/start', { origin: 'https://elsewhere.example' });
    expect(answer.headers['access-control-allow-origin']).toBeUndefined();
  });
});
