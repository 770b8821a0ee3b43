import { describe, expect, it } from 'vitest';
import { appClock, clockNow, clockOffsetKey, createServerClock, observeServerTime } from './serverClock';

function fakeEnvironment(stored: Record<string, string> = {}) {
  const env = {
    wall: 1_700_000_000_000.6,
    mono: 5_000,
    storage: new Map(Object.entries(stored)),
  };
  const clock = createServerClock({
    wallNow: () => env.wall,
    monotonicNow: () => env.mono,
    read: (key) => env.storage.get(key) ?? null,
    write: (key, text) => env.storage.set(key, text),
  });
  return { env, clock };
}

const wallFloor = 1_700_000_000_000;

describe('server-calibrated clock', () => {
  it('is the wall clock, rounded down, without a user or before any calibration', () => {
    const { clock } = fakeEnvironment();
    expect([clock.now(), clock.now(), clock.now('u1'), clock.now('u1')]).toEqual([wallFloor, wallFloor, wallFloor, wallFloor]);
  });

  it('starts from a stored offset and then rises by at least 1 per call', () => {
    const { env, clock } = fakeEnvironment({ [clockOffsetKey('u1')]: '1500' });
    expect(clock.now('u1')).toBe(wallFloor + 1500);
    expect(clock.now('u1')).toBe(wallFloor + 1501);
    env.mono += 10;
    expect(clock.now('u1')).toBe(wallFloor + 1510);
  });

  it.each(['100000000000000', '-100000000000000', 'soon', '', 'Infinity'])(
    'ignores the stored offset %j',
    (text) => {
      const { clock } = fakeEnvironment({ [clockOffsetKey('u1')]: text });
      expect([clock.now('u1'), clock.now('u1')]).toEqual([wallFloor, wallFloor]);
    },
  );

  it('estimates the service time as the server time plus half the round trip, and stores the offset', () => {
    const { env, clock } = fakeEnvironment();
    const sentAt = env.mono;
    env.mono += 400;
    expect(clock.observe('u1', 2_000_000_000_000, sentAt)).toBe(true);
    expect(clock.now('u1')).toBe(2_000_000_000_200);
    env.mono += 1000;
    expect(clock.now('u1')).toBe(2_000_000_001_200);
    expect(Number(env.storage.get(clockOffsetKey('u1')))).toBeCloseTo(2_000_000_000_200 - env.wall, 3);
  });

  it.each([
    ['a round trip over 2000 ms', 'u1', 2_000_000_000_000, 2001],
    ['a negative round trip', 'u1', 2_000_000_000_000, -1],
    ['a server time of 0', 'u1', 0, 10],
    ['a fractional server time', 'u1', 2_000_000_000_000.5, 10],
    ['a server time beyond the safe integers', 'u1', 2 ** 53, 10],
    ['no user', '', 2_000_000_000_000, 10],
  ])('refuses an observation with %s and changes nothing', (_what, user, serverTime, roundTrip) => {
    const { env, clock } = fakeEnvironment();
    const sentAt = env.mono - roundTrip;
    expect(clock.observe(user, serverTime, sentAt)).toBe(false);
    expect(clock.now('u1')).toBe(wallFloor);
    expect(env.storage.size).toBe(0);
  });

  it('accepts a round trip of exactly 2000 ms', () => {
    const { env, clock } = fakeEnvironment();
    expect(clock.observe('u1', 2_000_000_000_000, env.mono - 2000)).toBe(true);
    expect(clock.now('u1')).toBe(2_000_000_001_000);
  });

  it('keeps stamps rising when a new observation moves the estimate backwards', () => {
    const { env, clock } = fakeEnvironment();
    clock.observe('u1', 2_000_000_000_000, env.mono);
    const before = [clock.now('u1'), clock.now('u1')];
    clock.observe('u1', 2_000_000_000_000 - 10_000, env.mono);
    const after = [clock.now('u1'), clock.now('u1'), clock.now('u1')];
    expect([...before, ...after]).toEqual([0, 1, 2, 3, 4].map((step) => 2_000_000_000_000 + step));
  });

  it("keeps each user's estimate and stored offset apart", () => {
    const { env, clock } = fakeEnvironment({ [clockOffsetKey('u2')]: '7' });
    clock.observe('u1', 2_000_000_000_000, env.mono);
    expect(clock.now('u2')).toBe(wallFloor + 7);
    expect(env.storage.get(clockOffsetKey('u2'))).toBe('7');
    expect(clock.now('u1')).toBe(2_000_000_000_000);
  });
});

describe('observing server time from responses', () => {
  const user = 'observer-user';
  const response = (headers: Record<string, string>) => new Response(null, { headers });

  it('changes nothing for a response without the header', () => {
    observeServerTime(user, response({}), performance.now());
    expect(localStorage.getItem(clockOffsetKey(user))).toBeNull();
  });

  it('calibrates the shared clock, which then stamps strictly increasing', () => {
    const serverTime = Date.now() + 3_600_000;
    observeServerTime(user, response({ 'x-tervalon-server-time': String(serverTime) }), performance.now());
    expect(localStorage.getItem(clockOffsetKey(user))).not.toBeNull();
    const stamps = [clockNow(user), clockNow(user), appClock.now(user)];
    expect(stamps[0]).toBeGreaterThanOrEqual(serverTime);
    expect(stamps[1]).toBeGreaterThan(stamps[0]!);
    expect(stamps[2]).toBeGreaterThan(stamps[1]!);
    expect(clockNow(null)).toBeLessThan(serverTime);
  });
});
