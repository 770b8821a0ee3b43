import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pollUntilActivated, type DevicePollOptions } from './devicePoller';

const session = { userId: 'u', token: 't', refreshToken: 'r' };
const flush = () => vi.advanceTimersByTimeAsync(0);

function poller(overrides: Partial<DevicePollOptions> = {}) {
  const options = {
    expiresAt: Date.now() + 600_000,
    poll: vi.fn(async () => null as typeof session | null),
    activate: vi.fn(async () => {}),
    onExpired: vi.fn(),
    onError: vi.fn(),
    ...overrides,
  };
  const stop = pollUntilActivated(options);
  return { options, stop };
}

let hidden = false;
beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
  hidden = false;
  vi.spyOn(document, 'hidden', 'get').mockImplementation(() => hidden);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('device sign-in polling', () => {
  it('polls at once and every 3 s, and declares a pending sign-in expired at the first tick at 600 s', async () => {
    const { options } = poller();
    await flush();
    expect(options.poll).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(597_000);
    expect(options.poll).toHaveBeenCalledTimes(200);
    expect(options.onExpired).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(3000);
    expect(options.onExpired).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(options.poll).toHaveBeenCalledTimes(200);
  });

  it('a failed poll is reported and the next tick polls again', async () => {
    const poll = vi.fn().mockRejectedValueOnce(new Error('The account service is temporarily unavailable.')).mockResolvedValue(null);
    const { options } = poller({ poll });
    await flush();
    expect(options.onError).toHaveBeenCalledWith(new Error('The account service is temporarily unavailable.'));
    await vi.advanceTimersByTimeAsync(3000);
    expect(poll).toHaveBeenCalledTimes(2);
  });

  it('a focus polls at once; a visibility change of a hidden document does not', async () => {
    const { options } = poller();
    await flush();
    window.dispatchEvent(new Event('focus'));
    await flush();
    expect(options.poll).toHaveBeenCalledTimes(2);
    hidden = true;
    document.dispatchEvent(new Event('visibilitychange'));
    await flush();
    expect(options.poll).toHaveBeenCalledTimes(2);
    hidden = false;
    document.dispatchEvent(new Event('visibilitychange'));
    await flush();
    expect(options.poll).toHaveBeenCalledTimes(3);
  });

  it('ticks that meet during a slow poll run once', async () => {
    let answer!: (value: null) => void;
    const poll = vi.fn(() => new Promise<null>((resolve) => (answer = resolve)));
    poller({ poll });
    await flush();
    window.dispatchEvent(new Event('focus'));
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(3000);
    expect(poll).toHaveBeenCalledTimes(1);
    answer(null);
  });

  it('a session once obtained is activated again without polling, past the expiry too, then the poller stops', async () => {
    const poll = vi.fn().mockResolvedValueOnce(session);
    const activate = vi.fn().mockRejectedValueOnce(new Error('storage full')).mockResolvedValue(undefined);
    const { options } = poller({ poll, activate, expiresAt: 1000 });
    await flush();
    expect(options.onError).toHaveBeenCalledWith(new Error('storage full'));
    await vi.advanceTimersByTimeAsync(3000);
    expect(poll).toHaveBeenCalledTimes(1);
    expect(activate).toHaveBeenCalledTimes(2);
    expect(options.onExpired).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(activate).toHaveBeenCalledTimes(2);
  });

  it('a poller stopped during a poll changes nothing afterwards', async () => {
    let answer!: (value: typeof session) => void;
    const poll = vi.fn(() => new Promise<typeof session>((resolve) => (answer = resolve)));
    const { options, stop } = poller({ poll });
    await flush();
    stop();
    answer(session);
    await flush();
    expect(options.activate).not.toHaveBeenCalled();
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(poll).toHaveBeenCalledTimes(1);
  });
});
