import type { AccountSession } from '../../account/accountSession';
import { refreshSession } from '../../account/sessionRefresh';

const refreshIntervalMs = 43_200_000;
const watchdogMs = 8000;

export interface SessionRefreshTarget {
  readonly origin: string;
  sessionGeneration(): number;
  setReady(): void;
  setSession(session: AccountSession | null): void;
  setFailed(): void;
}

/**
 * Refreshes the stored session at once, every 12 hours and on window focus.
 * The first settled refresh, or its 8-second watchdog, makes the App ready; with
 * no service there is nothing to refresh and the App is ready at once. The
 * returned function stops it and drops the answers still on their way.
 */
export function startSessionRefresh(target: SessionRefreshTarget): () => void {
  if (!target.origin) {
    target.setReady();
    return () => {};
  }
  let running = true;
  const watchdogs = new Set<ReturnType<typeof setTimeout>>();

  const run = () => {
    const generation = target.sessionGeneration();
    let settled = false;
    const watchdog = setTimeout(() => {
      watchdogs.delete(watchdog);
      if (!running || settled || target.sessionGeneration() !== generation) return;
      target.setReady();
      target.setFailed();
    }, watchdogMs);
    watchdogs.add(watchdog);
    refreshSession(target.origin)
      .then(
        (session) => {
          if (running && target.sessionGeneration() === generation) target.setSession(session);
        },
        () => {
          if (running) target.setFailed();
        },
      )
      .finally(() => {
        settled = true;
        clearTimeout(watchdog);
        watchdogs.delete(watchdog);
        if (running) target.setReady();
      });
  };

  run();
  const interval = setInterval(run, refreshIntervalMs);
  window.addEventListener('focus', run);
  return () => {
    running = false;
    clearInterval(interval);
    window.removeEventListener('focus', run);
    for (const watchdog of watchdogs) clearTimeout(watchdog);
  };
}
