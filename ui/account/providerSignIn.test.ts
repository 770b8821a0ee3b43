import { afterEach, describe, expect, it, vi } from 'vitest';
import { emulateDevice, leaveDevice, userAgents } from '../testing/device';
import { installFakeBridge } from '../testing/fakeBridge';
import { reportGoogleSignInStage } from '../diagnostics/crashReports';
import { linkProvider } from './providerLinking';
import { appleSignIn, googleSignIn } from './providerSignIn';
import { fakeFetch, jsonResponse, textResponse, type SentRequest } from './testing/testResponses';

vi.mock('./providerClientIds', () => import('../testing/configuredClientIds'));
vi.mock('../diagnostics/crashReports', () => ({ reportGoogleSignInStage: vi.fn() }));

const origin = 'https://service.test/';
const nonce = 'Nonce_0123456789-abcdef';
const session = { userId: 'u-1', token: 'tok', refreshToken: 'ref' };

afterEach(() => {
  leaveDevice();
  vi.mocked(reportGoogleSignInStage).mockClear();
});

function service(answers: Record<string, (request: SentRequest) => Response>) {
  return fakeFetch((request) => {
    const path = new URL(request.url).pathname;
    const answer = answers[path];
    if (!answer) throw new Error(`unexpected ${path}`);
    return answer(request);
  });
}

const stages = () => vi.mocked(reportGoogleSignInStage).mock.calls;

describe('Google sign-in in the desktop host', () => {
  const inLinuxHost = (hostAnswer: unknown) => {
    emulateDevice({ agent: userAgents.linux, host: true });
    installFakeBridge({ 'plugin:native-auth|google_sign_in': () => hostAnswer });
  };

  it('sends the host token with the challenge nonce and returns the service session', async () => {
    inLinuxHost({ idToken: 'id-token' });
    const fetchImpl = service({
      '/api/v1/auth/challenge': () => jsonResponse(200, { nonce }),
      '/api/v1/auth/google': () => jsonResponse(200, { ...session, extra: 1 }),
    });
    await expect(googleSignIn(origin, fetchImpl)).resolves.toEqual({ ...session, extra: 1 });
    expect(fetchImpl.sent[1]).toMatchObject({
      url: 'https://service.test/api/v1/auth/google',
      method: 'POST',
      body: { idToken: 'id-token', nonce },
    });
    expect(stages().map((call) => call[0])).toEqual(['start', 'credential', 'verify', 'complete']);
  });

  it('a cancellation reports it and never reaches the sign-in endpoint', async () => {
    inLinuxHost({ cancelled: true });
    const fetchImpl = service({ '/api/v1/auth/challenge': () => jsonResponse(200, { nonce }) });
    await expect(googleSignIn(origin, fetchImpl)).resolves.toBeNull();
    expect(fetchImpl.sent).toHaveLength(1);
    expect(stages().at(-1)).toEqual(['cancelled']);
  });

  it.each([
    ['15 characters', 'a'.repeat(15), false],
    ['16 characters', 'a'.repeat(16), true],
    ['128 characters', 'a'.repeat(128), true],
    ['129 characters', 'a'.repeat(129), false],
    ['a full stop', 'abcdefgh.ijklmnop', false],
  ])('a nonce of %s passes: %s', async (_name, given, passes) => {
    inLinuxHost({ idToken: 'id-token' });
    const fetchImpl = service({
      '/api/v1/auth/challenge': () => jsonResponse(200, { nonce: given }),
      '/api/v1/auth/google': () => jsonResponse(200, session),
    });
    const outcome = googleSignIn(origin, fetchImpl);
    if (passes) await expect(outcome).resolves.toEqual(session);
    else await expect(outcome).rejects.toThrow(/^Invalid sign-in verification\.$/);
  });

  it.each([
    ['a refused challenge', 503, jsonResponse(503, {}), null, 'The account service is temporarily unavailable. Please try again.', 'challenge', 503],
    ['a challenge that is not JSON', 200, textResponse(200, '<html>'), null, 'The account service is temporarily unavailable. Please try again later.', 'challenge', undefined],
    ['a refused sign-in', 200, jsonResponse(200, { nonce }), jsonResponse(401, { error: 'no' }), 'Google sign-in could not complete. Please try again.', 'verify', 401],
    ['an empty token', 200, jsonResponse(200, { nonce }), jsonResponse(200, { ...session, token: '' }), 'The account service returned invalid sign-in details.', 'verify', undefined],
  ])('%s fails with its text and reports its stage', async (_name, _status, challenge, signIn, text, stage, httpStatus) => {
    inLinuxHost({ idToken: 'id-token' });
    const fetchImpl = service({
      '/api/v1/auth/challenge': () => challenge,
      '/api/v1/auth/google': () => signIn!,
    });
    await expect(googleSignIn(origin, fetchImpl)).rejects.toMatchObject({ message: text });
    expect(stages().at(-1)).toEqual([stage, true, httpStatus, undefined]);
  });

  it('a host failure reports its reason as the stage detail', async () => {
    emulateDevice({ agent: userAgents.linux, host: true });
    installFakeBridge({ 'plugin:native-auth|google_sign_in': () => Promise.reject('boom') });
    const fetchImpl = service({ '/api/v1/auth/challenge': () => jsonResponse(200, { nonce }) });
    await expect(googleSignIn(origin, fetchImpl)).rejects.toThrow('[native_bridge]');
    expect(stages().at(-1)).toEqual(['credential', true, undefined, { reason: 'native_bridge', code: undefined }]);
  });

  it('in a plain browser fails at once and reports nothing', async () => {
    emulateDevice({ agent: userAgents.windows, host: false });
    const fetchImpl = service({});
    await expect(googleSignIn(origin, fetchImpl)).rejects.toThrow('Google sign-in is unavailable on this device.');
    await expect(appleSignIn(origin, fetchImpl)).rejects.toThrow(/only in the native app on Apple devices/);
    expect(fetchImpl.sent).toEqual([]);
    expect(stages()).toEqual([]);
  });
});

describe('Apple sign-in on an Apple host', () => {
  it('takes empty session texts that Google refuses, and names a refused answer', async () => {
    emulateDevice({ agent: userAgents.mac, host: true });
    installFakeBridge({ 'plugin:native-auth|sign_in': () => ({ code: 'c', idToken: 'i' }) });
    let answer = jsonResponse(200, { ...session, token: '' });
    const fetchImpl = service({
      '/api/v1/auth/challenge': () => jsonResponse(200, { nonce }),
      '/api/v1/auth/apple': () => answer,
    });
    await expect(appleSignIn(origin, fetchImpl)).resolves.toEqual({ ...session, token: '' });
    expect(fetchImpl.sent[1]!.body).toEqual({ code: 'c', idToken: 'i', nonce });
    answer = jsonResponse(400, {});
    await expect(appleSignIn(origin, fetchImpl)).rejects.toThrow('Apple sign-in failed. Please try again.');
  });
});

describe('linking a provider', () => {
  const linking = (fetchImpl: ReturnType<typeof service>, extra: Partial<Parameters<typeof linkProvider>[1]> = {}) =>
    linkProvider(origin, {
      session,
      provider: 'apple',
      confirm: async () => true,
      credential: async () => ({ code: 'auth-code', idToken: 'id' }),
      fetchImpl,
      ...extra,
    });

  it('posts the credential with the bearer token, the code as authorizationCode', async () => {
    const fetchImpl = service({
      '/api/v1/auth/challenge': () => jsonResponse(200, { nonce }),
      '/api/v1/auth/link': () => jsonResponse(200, { linked: 'apple' }),
    });
    await expect(linking(fetchImpl)).resolves.toBe(true);
    expect(fetchImpl.sent[1]).toMatchObject({
      headers: { authorization: 'Bearer tok' },
      body: { provider: 'apple', nonce, idToken: 'id', authorizationCode: 'auth-code' },
    });
    expect(Object.keys(fetchImpl.sent[1]!.body as object)).toEqual(['provider', 'nonce', 'idToken', 'authorizationCode']);
    expect(fetchImpl.sent[0]!.headers.authorization).toBeUndefined();
  });

  it.each([
    [409, { error: 'Login method belongs to another account' }, /^This Apple account is already linked to another Tervalon account\./],
    [409, { error: 'Something else' }, /^Account linking did not complete\. Please try again\.$/],
    [200, { linked: 'google' }, /^Account linking did not complete\. Please try again\.$/],
  ])('a link answer %i %j fails', async (status, body, text) => {
    const fetchImpl = service({
      '/api/v1/auth/challenge': () => jsonResponse(200, { nonce }),
      '/api/v1/auth/link': () => jsonResponse(status, body),
    });
    await expect(linking(fetchImpl)).rejects.toThrow(text);
  });

  it('a declined confirmation asks nothing; a caller gone during the credential sends no link', async () => {
    const fetchImpl = service({ '/api/v1/auth/challenge': () => jsonResponse(200, { nonce }) });
    await expect(linking(fetchImpl, { confirm: async () => false })).resolves.toBe(false);
    expect(fetchImpl.sent).toEqual([]);
    let current = true;
    const credential = async () => {
      current = false;
      return { idToken: 'id' };
    };
    await expect(linking(fetchImpl, { provider: 'google', credential, isCurrent: () => current })).resolves.toBe(false);
    expect(fetchImpl.sent.map((request) => new URL(request.url).pathname)).toEqual(['/api/v1/auth/challenge']);
  });
});
