// The account service's calls behind the settings dialog: starting a linking
// on the service's account page, and deleting the account.
import { translate } from '../l10n';
import { bodyField } from './accountSession';
import { startAbortTimer } from './abortTimer';
import { fetchWithTimeout } from './fetchWithTimeout';
import { isSuccess, jsonPost, platformFetch, serviceUrl, type FetchLike } from './serviceApi';

const requestTimeoutMs = 15_000;

/** The address of the service's page where the reader finishes a linking in the browser. */
export async function startBrowserLinking(
  origin: string,
  token: string,
  provider: string,
  fetchImpl: FetchLike = platformFetch,
): Promise<string> {
  return fetchWithTimeout(
    serviceUrl(origin, '/api/v1/auth/link/start'),
    jsonPost({ provider }, token),
    async (response) => {
      const body: unknown = await response.json();
      if (!isSuccess(response)) {
        const error = bodyField(body, 'error');
        throw new Error(typeof error === 'string' && error !== '' ? error : translate('app.ff508557066d'));
      }
      const address = bodyField(body, 'verificationUrl');
      if (typeof address !== 'string') throw new Error(translate('app.152f944149ad'));
      return address;
    },
    { fetchImpl },
  );
}

/**
 * The linking page as URL parsing normalises it. Only the service's own
 * account page is accepted, so an answer cannot send the reader elsewhere.
 */
export function checkLinkingUrl(address: string, origin: string): string {
  let page: URL;
  let service: URL;
  try {
    page = new URL(address);
    service = new URL(origin);
  } catch {
    throw new Error(translate('app.152f944149ad'));
  }
  if (page.origin !== service.origin || page.pathname !== '/account') throw new Error(translate('app.152f944149ad'));
  return page.href;
}

/** The deletion did not answer in time: the service may have deleted the account or not. */
export class AccountDeletionTimeout extends Error {
  constructor() {
    super(translate('app.3a84c0441ad2'));
    this.name = 'AccountDeletionTimeout';
  }
}

export async function requestAccountDeletion(
  origin: string,
  token: string,
  confirmation: string,
  fetchImpl: FetchLike = platformFetch,
  timeoutMs = requestTimeoutMs,
): Promise<void> {
  const timer = startAbortTimer(timeoutMs);
  try {
    const response = await timer.race(
      fetchImpl(serviceUrl(origin, '/api/v1/me'), {
        method: 'DELETE',
        headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
        body: JSON.stringify({ confirmation }),
        signal: timer.signal,
      }),
    );
    if (!isSuccess(response)) throw new Error('Account deletion failed');
  } catch (error) {
    if (timer.fired) throw new AccountDeletionTimeout();
    throw error;
  } finally {
    timer.clear();
  }
}
