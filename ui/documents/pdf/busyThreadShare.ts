// The share of a core that a thread busy throughout gets now. A short probe of
// the page's own thread reads far too high on a busy machine: the system runs
// a thread that wakes from sleep at once, while the engine's worker, busy
// throughout, waits its turn (a 2 ms probe read 0.65-0.76 where a busy thread
// got 0.09-0.18). So a worker of our own spins beside the work while a bound
// asks, and tells how much of the wall it ran; it costs a core's share only
// while some piece of work has already run long. A probe takes a while to
// start on a busy machine (seconds, on two cores shared by several programs):
// meanwhile the last probe's reading stands, and before any reading the
// caller reads its own. Counting those seconds at a whole core's share
// stopped good pages as too costly, their engine heard from throughout.
import type { ThreadShareSlice } from './threadShareSlice';

// Below this, the machine is taken to give at least this much, so that a
// bound is spent in the end whatever the probe reads.
const leastShare = 0.05;
// A probe no bound asked for this long is ended.
const unaskedMs = 1_000;

let probe: Worker | undefined;
// A probe that could not start is not tried again: the caller's own share stands in.
let probeFailed = false;
let ran = 0;
let wall = 0;
// The last reading, kept when a probe ends: the next probe's first slice comes late.
let lastShare: number | null = null;
let lastAsked = 0;
let stopCheck: ReturnType<typeof setTimeout> | undefined;

function stopWhenUnasked(): void {
  if (stopCheck !== undefined) return;
  stopCheck = setTimeout(() => {
    stopCheck = undefined;
    if (performance.now() - lastAsked < unaskedMs) {
      stopWhenUnasked();
      return;
    }
    probe?.terminate();
    probe = undefined;
    ran = 0;
    wall = 0;
  }, unaskedMs);
}

function startProbe(): Worker | undefined {
  if (probe || probeFailed || typeof Worker === 'undefined') return probe;
  try {
    probe = new Worker(new URL('./threadShareWorker.ts', import.meta.url), { type: 'module' });
  } catch {
    probeFailed = true;
    return undefined;
  }
  probe.onmessage = ({ data }: MessageEvent<ThreadShareSlice>) => {
    ran += data.ran;
    wall += data.wall;
  };
  probe.onerror = () => {
    probe?.terminate();
    probe = undefined;
    probeFailed = true;
  };
  return probe;
}

/**
 * The share a busy thread got since the last call, 0.05 to 1; null where no
 * worker can be started, or before its first reading (the caller then reads a
 * share of its own).
 */
export function busyThreadShare(): number | null {
  lastAsked = performance.now();
  if (!startProbe()) return null;
  stopWhenUnasked();
  // No slice came in since the last call (the page's own thread may be slow to
  // take them, or the probe is still starting): the last reading stands.
  if (wall > 0) lastShare = Math.min(1, Math.max(leastShare, ran / wall));
  ran = 0;
  wall = 0;
  return lastShare;
}
