// Linking an identity provider to the signed-in account. The caller may stop
// being current (a sign-out, another account) at any wait; then nothing more
// is asked of the reader or the service.
import { translate } from '../l10n';
import { bodyField } from './accountSession';
import { fetchWithTimeout } from './fetchWithTimeout';
import type { AppleCredential, GoogleCredential } from './nativeCredentials';
import { isValidNonce } from './providerSignIn';
import { isSuccess, jsonPost, platformFetch, serviceUrl, type FetchLike } from './serviceApi';
import type { Provider } from './signInProviders';

const takenElsewhere = 'Login method belongs to another account';
const providerNames: Record<Provider, string> = { google: 'Google', apple: 'Apple' };

export interface LinkRequest {
  session: { token: string; userId: string };
  provider: Provider;
  confirm: () => Promise<boolean>;
  credential: (nonce: string) => Promise<GoogleCredential | AppleCredential | null>;
  isCurrent?: () => boolean;
  fetchImpl?: FetchLike;
}

function linkingNonce(origin: string, fetchImpl: FetchLike): Promise<string> {
  return fetchWithTimeout(
    serviceUrl(origin, '/api/v1/auth/challenge'),
    { method: 'GET' },
    async (response) => {
      const nonce = bodyField(await response.json(), 'nonce');
      if (!isSuccess(response) || !isValidNonce(nonce)) throw new Error(translate('app.53b20a5804f3'));
      return nonce;
    },
    { fetchImpl },
  );
}

/** True when the provider was linked and the caller is still current. */
export async function linkProvider(origin: string, request: LinkRequest): Promise<boolean> {
  const { session, provider, confirm, credential, isCurrent = () => true, fetchImpl = platformFetch } = request;
  if (!isCurrent()) return false;
  if (!(await confirm()) || !isCurrent()) return false;
  const nonce = await linkingNonce(origin, fetchImpl);
  if (!isCurrent()) return false;
  const given = await credential(nonce);
  if (!given || !isCurrent()) return false;
  const body: Record<string, string> = { provider, nonce, idToken: given.idToken };
  if ('code' in given) body.authorizationCode = given.code;
  await fetchWithTimeout(
    serviceUrl(origin, '/api/v1/auth/link'),
    jsonPost(body, session.token),
    async (response) => {
      const parsed: unknown = await response.json();
      if (response.status === 409 && bodyField(parsed, 'error') === takenElsewhere) {
        throw new Error(translate('auth.providerAlreadyLinked', { provider: providerNames[provider] }));
      }
      if (!isSuccess(response) || bodyField(parsed, 'linked') !== provider) {
        throw new Error(translate('app.bfdcfa73e596'));
      }
    },
    { fetchImpl },
  );
  return isCurrent();
}
