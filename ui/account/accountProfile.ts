import { bodyField } from './accountSession';
import { fetchWithTimeout } from './fetchWithTimeout';
import { isSuccess, platformFetch, serviceUrl, type FetchLike } from './serviceApi';

export interface AccountProfile {
  userId: string;
  emailPassword: boolean;
  email: string;
  displayName: string;
  avatarUrl: string;
  providers: string[];
}

const linkableProviders = new Set(['apple', 'google']);

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function normaliseProfile(userId: string, body: unknown, providers: unknown[]): AccountProfile {
  const avatarUrl = text(bodyField(body, 'avatarUrl'));
  return {
    userId,
    emailPassword: bodyField(body, 'emailPassword') === true,
    email: text(bodyField(body, 'email')),
    displayName: text(bodyField(body, 'displayName')),
    // Only an https picture is ever loaded into the page.
    avatarUrl: avatarUrl.startsWith('https://') ? avatarUrl : '',
    providers: providers.filter((entry): entry is string => typeof entry === 'string' && linkableProviders.has(entry)),
  };
}

export function fetchAccountProfile(
  origin: string,
  token: string,
  userId: string,
  fetchImpl: FetchLike = platformFetch,
): Promise<AccountProfile> {
  return fetchWithTimeout(
    serviceUrl(origin, '/api/v1/account/profile'),
    { method: 'GET', headers: { authorization: `Bearer ${token}` } },
    async (response) => {
      if (!isSuccess(response)) throw new Error(`Account profile (${response.status})`);
      const body: unknown = await response.json();
      const providers = bodyField(body, 'providers');
      if (bodyField(body, 'userId') !== userId || !Array.isArray(providers)) throw new Error('Invalid account profile');
      return normaliseProfile(userId, body, providers);
    },
    { fetchImpl, timeoutMs: 5000 },
  );
}
