// A time-out that aborts its request and also ends the wait for whatever the
// caller does with the answer (reading the body counts against the time-out).

export interface AbortTimer {
  readonly signal: AbortSignal;
  /** True once the time-out has fired. */
  readonly fired: boolean;
  /** Settles as the work does, or rejects when the time-out fires first. */
  race<T>(work: Promise<T>): Promise<T>;
  clear(): void;
}

export function startAbortTimer(ms: number): AbortTimer {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), ms);
  const listeners: (() => void)[] = [];
  return {
    signal: controller.signal,
    get fired() {
      return controller.signal.aborted;
    },
    race<T>(work: Promise<T>): Promise<T> {
      // The loser of the race may still fail later; nobody is waiting for it then.
      work.catch(() => undefined);
      const aborted = new Promise<never>((_, reject) => {
        if (controller.signal.aborted) {
          reject(controller.signal.reason);
          return;
        }
        const onAbort = () => reject(controller.signal.reason);
        controller.signal.addEventListener('abort', onAbort, { once: true });
        listeners.push(() => controller.signal.removeEventListener('abort', onAbort));
      });
      return Promise.race([work, aborted]);
    },
    clear() {
      clearTimeout(timer);
      for (const remove of listeners.splice(0)) remove();
    },
  };
}
