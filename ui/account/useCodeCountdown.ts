import { useEffect, useState } from 'react';

/** Whole seconds left before `retryAt` (ms since the epoch), counted down once a second. */
export function useCodeCountdown(retryAt: number): number {
  const [clock, setClock] = useState(() => Date.now());
  useEffect(() => {
    const now = Date.now();
    setClock(now);
    if (retryAt <= now) return;
    const timer = setInterval(() => setClock(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [retryAt]);
  return Math.max(0, Math.ceil((retryAt - clock) / 1000));
}
