// A slice of a spinning thread tells the share of a core it got from the
// jumps of its clock, whatever the clock's grain.
import { describe, expect, it } from 'vitest';
import { spinThreadShareSlice } from './threadShareSlice';

/** A clock read by a thread that runs `runMs` then is away `awayMs`, over and over; each reading moves it by `grain`. */
function sharedClock({ grain, runMs, awayMs }: { grain: number; runMs: number; awayMs: number }): () => number {
  let at = 1_000;
  let ranThisTurn = 0;
  return () => {
    const reading = Math.floor(at / grain) * grain;
    at += grain;
    ranThisTurn += grain;
    if (awayMs > 0 && ranThisTurn >= runMs) {
      at += awayMs;
      ranThisTurn = 0;
    }
    return reading;
  };
}

describe('a slice of a spinning thread', () => {
  it.each([
    { machine: 'a quiet one, fine clock', grain: 0.005, runMs: 50, awayMs: 0, share: 1 },
    { machine: 'a quiet one, with hiccups of the processor', grain: 0.005, runMs: 2, awayMs: 0.2, share: 1 },
    { machine: 'one shared with one other, fine clock', grain: 0.005, runMs: 3, awayMs: 3, share: 0.5 },
    { machine: 'one shared with seven others, a browser clock of 0.1 ms', grain: 0.1, runMs: 3, awayMs: 21, share: 0.125 },
    { machine: 'one shared with three others, a millisecond clock', grain: 1, runMs: 4, awayMs: 12, share: 0.25 },
  ])('reads the share the thread got on $machine', ({ grain, runMs, awayMs, share }) => {
    const slice = spinThreadShareSlice(sharedClock({ grain, runMs, awayMs }), 200);
    expect(slice.wall).toBeGreaterThanOrEqual(200);
    expect(slice.ran / slice.wall).toBeCloseTo(share, 1);
  });
});
