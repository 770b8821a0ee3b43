import { fetchWithTimeout } from './fetchWithTimeout';
import { jsonPost, platformFetch, serviceUrl, type FetchLike } from './serviceApi';
import { readSession, writeSession } from './sessionStore';

/**
 * Removes the stored session of the caller's account and tells the service.
 * Only a failure to remove the session reaches the caller.
 */
export async function signOutSession(
  origin: string,
  token: string,
  fetchImpl: FetchLike = platformFetch,
  userId?: string | null,
): Promise<void> {
  const stored = readSession();
  // A session that another sign-in stored meanwhile is not the caller's to remove.
  if (stored && (userId ? stored.userId !== userId : stored.token !== token)) return;
  await writeSession(null);
  if (!stored || !origin) return;
  await fetchWithTimeout(
    serviceUrl(origin, '/api/v1/auth/logout'),
    jsonPost({ refreshToken: stored.refreshToken }, token),
    async () => undefined,
    { fetchImpl, timeoutMs: 5000 },
  ).catch(() => undefined);
}
