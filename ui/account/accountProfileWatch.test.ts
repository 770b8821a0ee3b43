import { describe, expect, it, vi } from 'vitest';
import { settle } from '../testing/settle';
import type { AccountProfile } from './accountProfile';
import { watchAccountProfile } from './accountProfileWatch';

const report = () => ({ loaded: vi.fn(), failed: vi.fn() });

describe('watchAccountProfile', () => {
  it('signed out, loads nothing and stops listening for focus', async () => {
    const load = vi.fn(async (): Promise<AccountProfile> => new Promise(() => {}));
    const stop = watchAccountProfile('https://service.test', 't', 'user-1', report(), load);
    stop();
    watchAccountProfile('https://service.test', null, 'user-1', report(), load);
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(load).toHaveBeenCalledTimes(1);
  });
});
