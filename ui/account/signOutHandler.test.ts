import { afterEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../l10n';
import { emulateDevice, leaveDevice, userAgents } from '../testing/device';
import { installFakeBridge } from '../testing/fakeBridge';
import { signOutSession } from './sessionSignOut';
import { handleSignOut, type SignOutSession } from './signOutHandler';

vi.mock('./sessionSignOut', () => ({ signOutSession: vi.fn(async () => {}) }));

afterEach(() => {
  leaveDevice();
  vi.mocked(signOutSession).mockReset().mockResolvedValue(undefined);
});

function setUp(token: string | null = 'tok') {
  const order: string[] = [];
  const notices: string[] = [];
  const host: SignOutSession = {
    origin: 'https://service.test',
    counters: { sessionGeneration: 4 },
    token: () => token,
    userId: () => (token ? 'user-1' : null),
    syncClient: () => ({ cancel: () => order.push('sync cancelled') }),
    clearAccountState: () => order.push(`state cleared at generation ${host.counters.sessionGeneration}`),
    showNoticeKey: (key) => notices.push(translate(key)),
  };
  vi.mocked(signOutSession).mockImplementation(async () => {
    order.push('session removed');
  });
  return { host, order, notices };
}

describe('sign-out', () => {
  it('cancels the sync client before the state goes, then removes the stored session; says nothing on success', async () => {
    const { host, order, notices } = setUp();
    await handleSignOut(host);
    expect(order).toEqual(['sync cancelled', 'state cleared at generation 5', 'session removed']);
    expect(signOutSession).toHaveBeenCalledWith('https://service.test', 'tok', expect.any(Function), 'user-1');
    expect(notices).toEqual([]);
  });

  it('without a token clears the state and asks the service nothing', async () => {
    const { host, order } = setUp(null);
    await handleSignOut(host);
    expect(order).toEqual(['sync cancelled', 'state cleared at generation 5']);
    expect(signOutSession).not.toHaveBeenCalled();
  });

  it('in the Linux host also resets the Google selection; each failure has its notice', async () => {
    emulateDevice({ agent: userAgents.linux, host: true });
    const bridge = installFakeBridge({ 'plugin:native-auth|google_sign_out': () => Promise.reject('no') });
    const { host, notices } = setUp();
    vi.mocked(signOutSession).mockRejectedValue(new Error('disk'));
    await handleSignOut(host);
    expect(bridge.commands()).toEqual(['plugin:native-auth|google_sign_out']);
    expect(notices.sort()).toEqual([
      'Could not clear this device’s sign-in details. Please try again.',
      'Signed out of Tervalon. Google account selection could not be reset.',
    ]);
  });
});
