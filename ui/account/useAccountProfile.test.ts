import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { settle } from '../testing/settle';
import type { AccountProfile } from './accountProfile';
import { useAccountProfile } from './useAccountProfile';

afterEach(cleanup);

const profile = (email: string): AccountProfile => ({ userId: 'user-1', emailPassword: true, email, displayName: '', avatarUrl: '', providers: [] });

function loader() {
  const pending: { resolve: (value: AccountProfile) => void; reject: (error: Error) => void }[] = [];
  const load = vi.fn(
    () => new Promise<AccountProfile>((resolve, reject) => void pending.push({ resolve, reject })),
  );
  return { load, pending };
}

describe('useAccountProfile', () => {
  it('loads from nothing each time the dialog opens or closes, and drops the answer of an older load', async () => {
    const { load, pending } = loader();
    const { result, rerender } = renderHook(({ open }) => useAccountProfile('https://service.test', 't', 'user-1', open, load), {
      initialProps: { open: false },
    });
    expect(load).toHaveBeenCalledWith('https://service.test', 't', 'user-1');
    await act(async () => pending[0]!.resolve(profile('first@example.com')));
    expect(result.current.profile?.email).toBe('first@example.com');

    rerender({ open: true });
    expect(result.current.profile).toBeNull();
    await act(async () => pending[0]!.resolve(profile('stale@example.com')));
    expect(result.current.profile).toBeNull();
    await act(async () => pending[1]!.resolve(profile('second@example.com')));
    expect(result.current.profile?.email).toBe('second@example.com');
  });

  it('a failed load keeps the profile shown and is cleared by a later success, on focus or on request', async () => {
    const { load, pending } = loader();
    const { result } = renderHook(() => useAccountProfile('https://service.test', 't', 'user-1', false, load));
    await act(async () => pending[0]!.resolve(profile('a@example.com')));
    act(() => void window.dispatchEvent(new Event('focus')));
    await act(async () => pending[1]!.reject(new Error('offline')));
    expect(result.current).toMatchObject({ failed: true, profile: { email: 'a@example.com' } });

    act(() => result.current.reload());
    expect(result.current).toMatchObject({ failed: false, profile: null });
    await act(async () => pending[2]!.resolve(profile('b@example.com')));
    expect(result.current).toMatchObject({ failed: false, profile: { email: 'b@example.com' } });
  });

  it('signed out, loads nothing and stops listening for focus', async () => {
    const { load } = loader();
    const { rerender } = renderHook(({ token }) => useAccountProfile('https://service.test', token, 'user-1', false, load), {
      initialProps: { token: 't' as string | null },
    });
    rerender({ token: null });
    act(() => void window.dispatchEvent(new Event('focus')));
    await settle();
    expect(load).toHaveBeenCalledTimes(1);
  });
});
