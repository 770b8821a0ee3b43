import { useEffect, useState } from 'react';

/** Whole seconds left before `retryAt` (ms since the epoch), counted down once a second. */
export function useCodeCountdown(retryAt: number): number {
  const [, setTick] = useState(0);
  useEffect(() => {
    if (retryAt <= Date.now()) return;
    const timer = setInterval(() => setTick((tick) => tick + 1), 1000);
    return () => clearInterval(timer);
  }, [retryAt]);
  // Read the clock on every render: a time kept from the last tick (or from the
  // form's opening, when nothing was counting) makes a new code's first frame
  // show more than its full wait.
  return Math.max(0, Math.ceil((retryAt - Date.now()) / 1000));
}
