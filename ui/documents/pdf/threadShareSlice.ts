// What one slice of a spinning thread tells of the core it got: the stretches
// between two readings of the clock that are longer than the clock's own step
// are time the system ran something else.

const leastAwayMs = 0.5;

export interface ThreadShareSlice {
  /** Wall time the slice spanned. */
  wall: number;
  /** Of that, the time the thread ran. */
  ran: number;
}

/**
 * Spins for `sliceMs` of the wall, reading `now` as fast as it can. A clock
 * made coarse (a millisecond, or more where a browser blurs it) steps by its
 * grain while the thread runs (a step most of its steps are no longer than); only a
 * jump of more than two grains, and of half a millisecond at least (a
 * hiccup of the processor is no time away), counts as time away, less the
 * grain it would have stepped anyway.
 */
export function spinThreadShareSlice(now: () => number, sliceMs: number): ThreadShareSlice {
  const start = now();
  let last = start;
  const jumps: number[] = [];
  for (;;) {
    const at = now();
    const step = at - last;
    last = at;
    if (step > 0) jumps.push(step);
    if (at - start >= sliceMs) break;
  }
  const wall = last - start;
  const grain = [...jumps].sort((a, b) => a - b)[Math.floor(jumps.length / 4)] ?? 0;
  const longest = Math.max(2 * grain, leastAwayMs);
  let away = 0;
  for (const jump of jumps) if (jump > longest) away += jump - grain;
  return { wall, ran: Math.max(0, wall - away) };
}
