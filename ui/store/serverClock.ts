// Record stamps of a signed-in user follow the service's clock, so that the
// order of records written on different devices does not depend on how well
// each device's wall clock is set.

export interface ClockEnvironment {
  wallNow: () => number;
  monotonicNow: () => number;
  read: (key: string) => string | null;
  write: (key: string, text: string) => void;
}

export interface ServerClock {
  observe: (userId: string | null | undefined, serverTime: number, sentAt: number) => boolean;
  now: (userId?: string | null) => number;
}

interface ClockEntry {
  epoch: number;
  tick: number;
  last: number;
}

const MAX_ROUND_TRIP_MS = 2000;
const MAX_STORED_OFFSET = 1e14;
export const SERVER_TIME_HEADER = 'x-tervalon-server-time';

export function clockOffsetKey(userId: string): string {
  return `tervalon-clock:${userId}`;
}

export function createServerClock(env: ClockEnvironment): ServerClock {
  const entries = new Map<string, ClockEntry>();

  function storedEntry(userId: string): ClockEntry | undefined {
    let text: string | null = null;
    try {
      text = env.read(clockOffsetKey(userId));
    } catch {
      return undefined;
    }
    if (text === null) return undefined;
    const offset = Number(text);
    if (text.trim() === '' || !Number.isFinite(offset) || Math.abs(offset) >= MAX_STORED_OFFSET) return undefined;
    const entry = { epoch: env.wallNow() + offset, tick: env.monotonicNow(), last: 0 };
    entries.set(userId, entry);
    return entry;
  }

  return {
    observe(userId, serverTime, sentAt) {
      const tick = env.monotonicNow();
      const roundTrip = tick - sentAt;
      if (!userId) return false;
      if (!Number.isSafeInteger(serverTime) || serverTime <= 0) return false;
      if (!(roundTrip >= 0 && roundTrip <= MAX_ROUND_TRIP_MS)) return false;
      const epoch = serverTime + roundTrip / 2;
      entries.set(userId, { epoch, tick, last: entries.get(userId)?.last ?? 0 });
      try {
        env.write(clockOffsetKey(userId), String(epoch - env.wallNow()));
      } catch {
        // The offset only seeds the next page; losing it costs one calibration.
      }
      return true;
    },

    now(userId) {
      if (!userId) return Math.floor(env.wallNow());
      const entry = entries.get(userId) ?? storedEntry(userId);
      if (!entry) return Math.floor(env.wallNow());
      const elapsed = Math.max(env.monotonicNow() - entry.tick, 0);
      const stamp = Math.max(Math.floor(entry.epoch + elapsed), entry.last + 1);
      entry.last = stamp;
      return stamp;
    },
  };
}

function pageStorage(): Storage | undefined {
  return typeof localStorage === 'undefined' ? undefined : localStorage;
}

export const appClock: ServerClock = createServerClock({
  wallNow: () => Date.now(),
  monotonicNow: () => performance.now(),
  read: (key) => pageStorage()?.getItem(key) ?? null,
  write: (key, text) => pageStorage()?.setItem(key, text),
});

export function clockNow(userId?: string | null): number {
  return appClock.now(userId);
}

export function observeServerTime(
  userId: string | null | undefined,
  response: { headers: { get(name: string): string | null } },
  sentAt: number,
): void {
  const text = response.headers.get(SERVER_TIME_HEADER);
  if (text === null) return;
  appClock.observe(userId, Number(text), sentAt);
}
