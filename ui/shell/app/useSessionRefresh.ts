import { useEffect, useRef } from 'react';
import type { AccountSession } from '../../account/accountSession';
import { refreshSession } from '../../account/sessionRefresh';

const refreshIntervalMs = 43_200_000;
const watchdogMs = 8000;

export interface SessionRefreshTarget {
  origin: string;
  sessionGeneration(): number;
  setReady(): void;
  setSession(session: AccountSession | null): void;
  setFailed(): void;
}

/**
 * Refreshes the stored session on mount, every 12 hours and on window focus.
 * The first settled refresh, or its 8-second watchdog, makes the App ready; with
 * no service there is nothing to refresh and the App is ready at once.
 */
export function useSessionRefresh(target: SessionRefreshTarget): void {
  const latest = useRef(target);
  latest.current = target;

  useEffect(() => {
    const t = latest.current;
    if (!t.origin) {
      t.setReady();
      return;
    }
    let mounted = true;
    const watchdogs = new Set<ReturnType<typeof setTimeout>>();

    const run = () => {
      const current = latest.current;
      const generation = current.sessionGeneration();
      let settled = false;
      const watchdog = setTimeout(() => {
        watchdogs.delete(watchdog);
        if (!mounted || settled || latest.current.sessionGeneration() !== generation) return;
        latest.current.setReady();
        latest.current.setFailed();
      }, watchdogMs);
      watchdogs.add(watchdog);
      refreshSession(current.origin)
        .then(
          (session) => {
            if (mounted && latest.current.sessionGeneration() === generation) latest.current.setSession(session);
          },
          () => {
            if (mounted) latest.current.setFailed();
          },
        )
        .finally(() => {
          settled = true;
          clearTimeout(watchdog);
          watchdogs.delete(watchdog);
          if (mounted) latest.current.setReady();
        });
    };

    run();
    const interval = setInterval(run, refreshIntervalMs);
    window.addEventListener('focus', run);
    return () => {
      mounted = false;
      clearInterval(interval);
      window.removeEventListener('focus', run);
      for (const watchdog of watchdogs) clearTimeout(watchdog);
    };
  }, []);
}
