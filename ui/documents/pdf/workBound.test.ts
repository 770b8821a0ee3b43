// The bound of a piece of the engine's work, on a clock that runs at the
// share of a core the page gets.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { workBound } from './workBound';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** The wall time from its start at which a bound of 1 s is spent, or null within 20 s. */
function spentAt(
  share: (wall: number) => number,
  steps: (bound: ReturnType<typeof workBound>) => void = () => {},
  awaited: (wall: number) => number = () => 0,
  heard?: (wall: number) => number,
): number | null {
  let at: number | null = null;
  const start = Date.now();
  const bound = workBound(1000, () => (at = Date.now() - start), {
    probe: () => share(Date.now() - start),
    now: () => Date.now(),
    awaited: () => awaited(Date.now() - start),
    ...(heard ? { heard: () => heard(Date.now() - start), silentMs: 500 } : {}),
  });
  steps(bound);
  vi.advanceTimersByTime(20_000);
  return at;
}

describe('a bound of work', () => {
  it.each([
    { machine: 'a quiet one', share: () => 1, spent: 1000 },
    { machine: 'one where four programs share each core', share: () => 0.25, spent: 4000 },
    { machine: 'one busy for its first two seconds only', share: (wall: number) => (wall <= 2000 ? 0.1 : 1), spent: 2800 },
  ])('is spent after its own time of work on $machine', ({ share, spent }) => {
    expect(spentAt(share)).toBe(spent);
  });

  it('does not count a pause, and never calls once ended', () => {
    const paused = spentAt(
      () => 1,
      (bound) => {
        vi.advanceTimersByTime(500);
        bound.pause();
        vi.advanceTimersByTime(3000);
        bound.resume();
      },
    );
    expect(paused).toBe(4000);
    expect(spentAt(() => 1, (bound) => bound.end())).toBeNull();
  });

  it.each([
    { wait: 'from 200 ms to 1.7 s of the wall', awaited: (wall: number) => Math.min(1500, Math.max(0, wall - 200)), spent: 2500 },
    { wait: 'that never ends, counted past five times the bound', awaited: (wall: number) => wall, spent: 6000 },
  ])("does not count the time the work waited on a book's bytes: a wait $wait", ({ awaited, spent }) => {
    expect(spentAt(() => 1, undefined, awaited)).toBe(spent);
  });

  it.each([
    { work: 'heard from throughout', heard: (wall: number) => Math.floor(wall / 200), share: () => 1, spent: 1000 },
    { work: 'never heard from (an engine not listened to)', heard: () => 0, share: () => 1, spent: 1000 },
    { work: 'heard from until 300 ms, then silent', heard: (wall: number) => Math.min(3, Math.floor(wall / 100)), share: () => 1, spent: 800 },
    {
      work: 'heard from once, then silent, where four programs share each core',
      heard: (wall: number) => (wall >= 100 ? 1 : 0),
      share: () => 0.25,
      spent: 2100,
    },
  ])('past its silent time without a word from the work, ends it early: $work', ({ heard, share, spent }) => {
    expect(spentAt(share, undefined, undefined, heard)).toBe(spent);
  });
});
