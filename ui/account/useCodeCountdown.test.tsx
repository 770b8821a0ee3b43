import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useCodeCountdown } from './useCodeCountdown';

describe('the resend countdown', () => {
  beforeEach(() => vi.useFakeTimers({ now: 1_000_000 }));
  afterEach(() => vi.useRealTimers());

  it('starts a new code at its full wait in every frame, however long the form was open, and counts down to zero', () => {
    const shown: number[] = [];
    const { rerender } = renderHook(({ retryAt }) => {
      const seconds = useCodeCountdown(retryAt);
      shown.push(seconds);
      return seconds;
    }, { initialProps: { retryAt: 0 } });
    vi.setSystemTime(1_000_000 + 3_400);
    shown.length = 0;
    rerender({ retryAt: Date.now() + 60_000 });
    expect(Math.max(...shown)).toBe(60);

    act(() => vi.advanceTimersByTime(1_000));
    expect(shown.at(-1)).toBe(59);
    act(() => vi.advanceTimersByTime(59_000));
    expect(shown.at(-1)).toBe(0);
  });
});
