// A budget of bytes taken in turns: a share waits, in the order asked, until
// it fits beside the shares taken and not yet given back. A share larger than
// the whole budget is taken alone, so every share is given its turn.

export interface ByteBudget {
  /** Resolves with the share's release once it fits; rejects if `signal` stops the wait first. */
  take(bytes: number, signal?: AbortSignal): Promise<() => void>;
  /** Bytes taken and not given back. */
  inUse(): number;
}

interface Waiter {
  bytes: number;
  grant: () => void;
}

export function createByteBudget(limit: number): ByteBudget {
  let used = 0;
  const waiting: Waiter[] = [];

  const fits = (bytes: number) => used === 0 || used + bytes <= limit;

  const admit = () => {
    while (waiting.length > 0 && fits(waiting[0]!.bytes)) waiting.shift()!.grant();
  };

  const releaser = (bytes: number) => {
    let released = false;
    return () => {
      if (released) return;
      released = true;
      used -= bytes;
      admit();
    };
  };

  return {
    take(bytes, signal) {
      signal?.throwIfAborted();
      if (waiting.length === 0 && fits(bytes)) {
        used += bytes;
        return Promise.resolve(releaser(bytes));
      }
      return new Promise((resolve, reject) => {
        const waiter: Waiter = {
          bytes,
          grant: () => {
            signal?.removeEventListener('abort', onAbort);
            used += bytes;
            resolve(releaser(bytes));
          },
        };
        const onAbort = () => {
          const at = waiting.indexOf(waiter);
          if (at >= 0) waiting.splice(at, 1);
          admit();
          reject(signal!.reason);
        };
        signal?.addEventListener('abort', onAbort, { once: true });
        waiting.push(waiter);
      });
    },
    inUse: () => used,
  };
}
