import { translate } from '../l10n';
import { startAbortTimer } from './abortTimer';
import { platformFetch, type FetchLike } from './serviceApi';

export interface FetchWithTimeoutOptions {
  fetchImpl?: FetchLike;
  timeoutMs?: number;
  /** The message of a time-out; by default the service's generic time-out text. */
  timeoutMessage?: string;
}

/**
 * Sends one request and returns what the handler makes of the response. The
 * handler decides what a status means; the time-out runs until it has finished.
 */
export async function fetchWithTimeout<T>(
  url: string,
  request: RequestInit,
  handler: (response: Response) => Promise<T>,
  options: FetchWithTimeoutOptions = {},
): Promise<T> {
  const { fetchImpl = platformFetch, timeoutMs = 15_000, timeoutMessage } = options;
  const timer = startAbortTimer(timeoutMs);
  try {
    return await timer.race(fetchImpl(url, { ...request, signal: timer.signal }).then(handler));
  } catch (error) {
    if (timer.fired) throw new Error(timeoutMessage ?? translate('app.1c71b47a630c'));
    // A network failure reaches fetch's caller as a TypeError; an unreadable body as a SyntaxError.
    if (error instanceof TypeError || error instanceof SyntaxError) throw new Error(translate('app.1ec2771016df'));
    throw error;
  } finally {
    timer.clear();
  }
}
