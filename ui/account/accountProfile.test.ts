// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { fetchAccountProfile } from './accountProfile';
import { fakeFetch, jsonResponse } from './testing/testResponses';

const userId = '0f8fad5b-d9cb-469f-a165-70867728950e';
const fullProfile = {
  userId,
  emailPassword: true,
  email: 'a@b.co',
  displayName: 'Ada',
  avatarUrl: 'https://img.test/a.png',
  providers: ['google', 'apple'],
};
const read = (body: unknown, status = 200) =>
  fetchAccountProfile('https://service.test/', 'bearer-1', userId, fakeFetch(() => jsonResponse(status, body)));

describe('fetchAccountProfile', () => {
  it('reads the profile with the bearer token', async () => {
    const fetchImpl = fakeFetch(() => jsonResponse(200, { userId, providers: [] }));
    await fetchAccountProfile('https://service.test/', 'bearer-1', userId, fetchImpl);
    expect(fetchImpl.sent).toEqual([
      { url: 'https://service.test/api/v1/account/profile', method: 'GET', headers: { authorization: 'Bearer bearer-1' }, body: undefined },
    ]);
  });

  it.each([
    ['a full profile', fullProfile, fullProfile],
    [
      'unknown providers, an http picture and loose flags',
      { userId, emailPassword: 'true', email: 5, avatarUrl: 'http://img.test/a.png', providers: ['google', 'password', 3, 'apple'] },
      { userId, emailPassword: false, email: '', displayName: '', avatarUrl: '', providers: ['google', 'apple'] },
    ],
    [
      'a picture address that only mentions https',
      { userId, avatarUrl: 'javascript:https://x', providers: [] },
      { userId, emailPassword: false, email: '', displayName: '', avatarUrl: '', providers: [] },
    ],
  ])('normalises %s', async (_name, body, profile) => {
    await expect(read(body)).resolves.toEqual(profile);
  });

  it.each([
    ['another account', { userId: 'someone-else', providers: [] }, 200, 'Invalid account profile'],
    ['no provider list', { userId, providers: 'google' }, 200, 'Invalid account profile'],
    ['a JSON null', null, 200, 'Invalid account profile'],
    ['a refused token', { error: 'Unauthorized' }, 401, 'Account profile (401)'],
    ['a server failure', { userId, providers: [] }, 503, 'Account profile (503)'],
  ])('refuses %s', async (_name, body, status, message) => {
    await expect(read(body, status)).rejects.toThrow(new Error(message));
  });
});
