// Polls a browser device sign-in until the service hands out its session, then
// activates that session. Ticks never overlap, and a stopped poller changes
// nothing after any wait.
import type { AccountSession } from './accountSession';

export interface DevicePollOptions {
  /** ms since the epoch. */
  expiresAt: number;
  /** The session, or nothing while the sign-in waits for approval. */
  poll: () => Promise<AccountSession | null | undefined>;
  activate: (session: AccountSession, isActive: () => boolean) => Promise<void>;
  onExpired: () => void;
  onError: (error: unknown) => void;
}

const tickMs = 3000;

/** Starts polling at once; returns the function that stops it. */
export function pollUntilActivated(options: DevicePollOptions): () => void {
  let active = true;
  let inFlight = false;
  // Once obtained, a session is only activated again: the service hands it out once.
  let session: AccountSession | null = null;
  const isActive = () => active;

  const tick = async () => {
    if (!active || inFlight) return;
    if (!session && Date.now() >= options.expiresAt) {
      stop();
      options.onExpired();
      return;
    }
    inFlight = true;
    try {
      if (!session) session = (await options.poll()) ?? null;
      if (!active || !session) return;
      await options.activate(session, isActive);
      if (active) stop();
    } catch (error) {
      if (active) options.onError(error);
    } finally {
      inFlight = false;
    }
  };

  const onVisibility = () => {
    if (!document.hidden) void tick();
  };
  const onFocus = () => void tick();
  const timer = setInterval(() => void tick(), tickMs);
  window.addEventListener('focus', onFocus);
  document.addEventListener('visibilitychange', onVisibility);

  function stop() {
    active = false;
    clearInterval(timer);
    window.removeEventListener('focus', onFocus);
    document.removeEventListener('visibilitychange', onVisibility);
  }

  void tick();
  return stop;
}
