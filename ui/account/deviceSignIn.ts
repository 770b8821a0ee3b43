// Browser device sign-in: the service hands out a code that the reader
// approves on the service's page while this device polls.
import { translate } from '../l10n';
import { observeServerTime } from '../store/serverClock';
import { sessionTexts, type AccountSession } from './accountSession';
import { fetchWithTimeout } from './fetchWithTimeout';
import { isSuccess, jsonPost, platformFetch, serviceUrl, type FetchLike } from './serviceApi';

export interface DeviceSignIn {
  userCode: string;
  pollToken: string;
  verificationUrl: string;
  expiresInSeconds: number;
  /** Added by the caller: the provider the reader chose. */
  provider?: string;
}

export function startDeviceSignIn(origin: string, fetchImpl: FetchLike = platformFetch): Promise<DeviceSignIn> {
  return fetchWithTimeout(
    serviceUrl(origin, '/api/v1/auth/device/start'),
    { method: 'POST' },
    async (response) => {
      if (!isSuccess(response)) throw new Error(`Could not start account connection (${response.status})`);
      return (await response.json()) as DeviceSignIn;
    },
    { fetchImpl },
  );
}

/** Null while the sign-in waits for approval, else the new session. */
export function pollDeviceSignIn(
  origin: string,
  deviceSignIn: Pick<DeviceSignIn, 'userCode' | 'pollToken'>,
  fetchImpl: FetchLike = platformFetch,
): Promise<AccountSession | null> {
  const sentAt = performance.now();
  return fetchWithTimeout(
    serviceUrl(origin, '/api/v1/auth/device/poll'),
    jsonPost({ userCode: deviceSignIn.userCode, pollToken: deviceSignIn.pollToken }),
    async (response) => {
      if (response.status === 202) return null;
      if (!isSuccess(response)) throw new Error(`Account connection failed (${response.status})`);
      const session = sessionTexts(await response.json());
      if (!session) throw new Error(translate('app.742be5ad62cd'));
      observeServerTime(session.userId, response, sentAt);
      return session;
    },
    { fetchImpl },
  );
}
