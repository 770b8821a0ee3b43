// Every account call under fake timers: each ends at its own time-out, and a
// body that is still arriving when the time runs out counts against it.
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchAccountProfile } from './accountProfile';
import { AuthApiError } from './authApiError';
import { pollDeviceSignIn, startDeviceSignIn } from './deviceSignIn';
import {
  emailSignIn,
  emailSignUp,
  requestEmailCode,
  resendVerification,
  resetPassword,
  verifyResetCode,
} from './emailAuth';
import { fetchWithTimeout } from './fetchWithTimeout';
import { refreshSession } from './sessionRefresh';
import { sessionStorageKey } from './sessionStore';
import { signOutSession } from './sessionSignOut';
import { fakeFetch, neverAnswered, stalledBody, type FakeFetch } from './testing/testResponses';

const origin = 'https://service.test';
const userId = '0f8fad5b-d9cb-469f-a165-70867728950e';
const session = { userId, token: 'bearer-1', refreshToken: 'refresh-1' };
const serviceTimedOut = 'The account service timed out. Please try again later.';

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
  // Only the call's own timers are faked: the browser store's IndexedDB keeps its real scheduling.
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});

afterEach(() => {
  vi.useRealTimers();
});

type Outcome = { value: unknown } | { error: unknown };

// vi.waitFor would move the fake clock on; this waits for the real event loop only.
async function until(condition: () => boolean): Promise<void> {
  for (let turn = 0; turn < 500 && !condition(); turn += 1) await new Promise((resolve) => setImmediate(resolve));
  expect(condition()).toBe(true);
}

/** Still pending one millisecond before `ms` after the request went out; settled at `ms`. */
async function settlesAt(run: (fetchImpl: FakeFetch) => Promise<unknown>, fetchImpl: FakeFetch, ms: number) {
  let outcome: Outcome | null = null;
  run(fetchImpl).then(
    (value) => (outcome = { value }),
    (error: unknown) => (outcome = { error }),
  );
  await until(() => fetchImpl.sent.length === 1);
  await vi.advanceTimersByTimeAsync(ms - 1);
  expect(outcome).toBeNull();
  await vi.advanceTimersByTimeAsync(1);
  await until(() => outcome !== null);
  return outcome as unknown as Outcome;
}

const slowBody = () => fakeFetch((_request, init) => stalledBody(200, init.signal));
const email = 'reader@example.com';

describe('time-outs of the account calls', () => {
  it.each([
    ['the profile read', 5000, (f: FakeFetch) => fetchAccountProfile(origin, 'bearer-1', userId, f)],
    ['the device sign-in start', 15_000, (f: FakeFetch) => startDeviceSignIn(origin, f)],
    ['a device sign-in poll', 15_000, (f: FakeFetch) => pollDeviceSignIn(origin, { userCode: 'C', pollToken: 'P' }, f)],
  ])('%s fails with the service time-out after %d ms', async (_name, ms, run) => {
    const outcome = await settlesAt(run, slowBody(), ms);
    expect(outcome).toEqual({ error: new Error(serviceTimedOut) });
  });

  it.each([
    ['sign-in', (f: FakeFetch) => emailSignIn({ baseUrl: origin, email, password: 'password-1', fetchImpl: f })],
    ['sign-up', (f: FakeFetch) => emailSignUp({ baseUrl: origin, email, password: 'password-1', code: '123456', locale: 'en', fetchImpl: f })],
    ['resending the verification', (f: FakeFetch) => resendVerification({ baseUrl: origin, email, fetchImpl: f })],
    ['a code request', (f: FakeFetch) => requestEmailCode({ baseUrl: origin, email, locale: 'en', recovering: false, fetchImpl: f })],
    ['a reset code check', (f: FakeFetch) => verifyResetCode({ baseUrl: origin, email, code: '123456', fetchImpl: f })],
    ['a password reset', (f: FakeFetch) => resetPassword({ baseUrl: origin, token: 'reset', password: 'password-2', fetchImpl: f })],
  ])('e-mail %s fails after 15 s, telling the reader to look in the inbox first', async (_name, run) => {
    const outcome = await settlesAt(run, slowBody(), 15_000);
    const error = (outcome as { error: AuthApiError }).error;
    expect(error).toBeInstanceOf(AuthApiError);
    expect([error.messageKey, error.status]).toEqual(['app.0983cce6eaa7', 0]);
    expect(error.message).toBe(
      'The account service timed out. Please try again later. If you already requested registration or an email, check your inbox first.',
    );
  });

  it('a refresh gives up after 5 s and keeps the session, attempt id and all', async () => {
    localStorage.setItem(sessionStorageKey, JSON.stringify(session));
    const outcome = await settlesAt((f) => refreshSession(origin, f), slowBody(), 5000);
    expect(outcome).toEqual({ value: session });
    const stored = JSON.parse(localStorage.getItem(sessionStorageKey)!) as Record<string, unknown>;
    expect(stored.refreshAttemptId).toMatch(/^[0-9a-f]{32}$/);
  });

  it('a sign-out stops waiting for the service after 5 s and still succeeds', async () => {
    localStorage.setItem(sessionStorageKey, JSON.stringify(session));
    let aborted: AbortSignal | null | undefined;
    const fetchImpl = fakeFetch((_request, init) => {
      aborted = init.signal;
      return neverAnswered(init.signal);
    });
    const outcome = await settlesAt((f) => signOutSession(origin, 'bearer-1', f), fetchImpl, 5000);
    expect(outcome).toEqual({ value: undefined });
    expect(aborted?.aborted).toBe(true);
    expect(localStorage.getItem(sessionStorageKey)).toBeNull();
  });
});

describe('fetchWithTimeout', () => {
  const url = `${origin}/api/v1/anything`;
  const unavailable = 'The account service is temporarily unavailable. Please try again later.';

  it.each([
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch')), unavailable],
    ['a body that is not JSON', () => Promise.resolve(new Response('<html>')), unavailable],
    ['the handler\'s own error, unchanged', () => Promise.resolve(new Response('{}', { status: 503 })), 'Account profile (503)'],
  ])('maps %s', async (_name, answer, message) => {
    const fetchImpl = fakeFetch(answer);
    const run = fetchWithTimeout(
      url,
      {},
      async (response) => {
        if (response.status === 503) throw new Error('Account profile (503)');
        return (await response.json()) as unknown;
      },
      { fetchImpl },
    );
    await expect(run).rejects.toThrow(new Error(message));
  });

  it('reports its time-out with the caller\'s text whatever the failure was, and aborts only its own request', async () => {
    const signals: AbortSignal[] = [];
    const fetchImpl = fakeFetch((_request, init) => {
      signals.push(init.signal!);
      return neverAnswered(init.signal);
    });
    const short = fetchWithTimeout(url, {}, async () => 1, { fetchImpl, timeoutMs: 1000, timeoutMessage: 'Too slow' });
    const long = fetchWithTimeout(url, {}, async () => 2, { fetchImpl, timeoutMs: 3000 });
    for (const call of [short, long]) call.catch(() => undefined);
    await vi.advanceTimersByTimeAsync(1000);
    await expect(short).rejects.toThrow(new Error('Too slow'));
    expect(signals.map((signal) => signal.aborted)).toEqual([true, false]);
    await vi.advanceTimersByTimeAsync(2000);
    await expect(long).rejects.toThrow(new Error(serviceTimedOut));
  });

  it('leaves no timer behind once the handler has finished', async () => {
    const fetchImpl = fakeFetch(() => Promise.resolve(new Response('{"a":1}')));
    await expect(fetchWithTimeout(url, {}, (response) => response.json(), { fetchImpl })).resolves.toEqual({ a: 1 });
    expect(vi.getTimerCount()).toBe(0);
  });
});
