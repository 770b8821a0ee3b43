// A bound on what a piece of the engine's work may cost, counted in the
// processor's time rather than the wall's. A page whose drawing never ends
// grows the engine's worker as fast as the worker runs; a good page on a busy
// machine takes longer on the wall for the same work. The bound's clock
// therefore runs at the share of a core a busy thread gets: at full speed on a
// quiet machine, at a quarter where four busy programs share each core. For
// its first second the clock runs at full speed (most work ends sooner, and
// reading the share costs a core's share); after that a spinning worker of our
// own reads the share (busyThreadShare), or, where none can start, a short
// busy probe of the page's own thread against the fastest such probe this page
// has seen. Time the work spends waiting on a book's bytes is not counted, up
// to five times the bound: a read that never ends is no cost of the work, but
// it may not hold the work for ever either.
//
// A bound may also be told how often the work is heard from (the engine's
// messages): work that was heard from once and then spent `silentMs` of its
// time without a word is ended before its whole budget. The engine in
// Chromium grew a page whose pattern draws itself by over a hundred MiB for
// each second of the processor's time with nothing sent back; a good page
// sends its operators, pictures and faces as it goes. Until the work is first
// heard from (a worker still starting, an engine that runs in the page and is
// not listened to) its silence is not counted.
import { bookBytesAwaitedMs } from './bookBytesAwaited';
import { busyThreadShare } from './busyThreadShare';

/** A core's share that the work gets now, 0 to 1, given the wall time since the bound began. */
export type ShareProbe = (sinceStartMs: number) => number;

export interface WorkBoundOptions {
  /** Wall time between two readings of the clock. */
  tickMs?: number;
  probe?: ShareProbe;
  now?: () => number;
  /** Wall time, up to now, the work spent waiting on something that costs it nothing (a book's bytes). */
  awaited?: () => number;
  /** A count that grows whenever the work is heard from. */
  heard?: () => number;
  /** The processor's time the work may spend without being heard from, when `heard` is given. */
  silentMs?: number;
}

export interface WorkBound {
  /** Stops the clock while the work waits on something that is not its own cost (a face fetched once for the app). */
  pause(): void;
  resume(): void;
  /** Ends the bound; `onSpent` never runs after it. */
  end(): void;
}

const probeMs = 2;
// A clock that stands still (a test's) ends the probe too.
const mostProbeSteps = 1_000_000;
let fastestProbe = 0;

/**
 * Spins for a couple of milliseconds of the wall and counts how far it got.
 * A thread the system shares with others gets less of those milliseconds.
 */
export const pageThreadShare: ShareProbe = () => {
  const start = performance.now();
  let steps = 0;
  while (performance.now() - start < probeMs && steps < mostProbeSteps) steps += 1;
  fastestProbe = Math.max(fastestProbe, steps);
  return steps / fastestProbe;
};

const fullSpeedMs = 1_000;
const freeWaitBounds = 5;

/** The share a busy thread gets, once the work has run a while. */
export const busyShare: ShareProbe = (sinceStartMs) => (sinceStartMs < fullSpeedMs ? 1 : (busyThreadShare() ?? pageThreadShare(sinceStartMs)));

/**
 * Calls `onSpent` once the work has cost `budgetMs` of the processor's time,
 * unless `end` comes first.
 */
export function workBound(
  budgetMs: number,
  onSpent: () => void,
  {
    tickMs = 100,
    probe = busyShare,
    now = () => performance.now(),
    awaited = () => bookBytesAwaitedMs(),
    heard = () => 0,
    silentMs = budgetMs,
  }: WorkBoundOptions = {},
): WorkBound {
  let spent = 0;
  let silent = 0;
  let lastHeard = heard();
  let spoken = false;
  const start = now();
  let last = start;
  let lastAwaited = awaited();
  let freeWait = freeWaitBounds * budgetMs;
  let running = true;
  let ended = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const count = () => {
    const at = now();
    const waited = awaited();
    const free = Math.min(freeWait, Math.max(0, waited - lastAwaited));
    const word = heard();
    if (word !== lastHeard) spoken = true;
    if (running) {
      freeWait -= free;
      const cost = Math.max(0, at - last - free) * Math.min(1, Math.max(0, probe(at - start)));
      spent += cost;
      silent = !spoken || word !== lastHeard ? 0 : silent + cost;
    }
    last = at;
    lastAwaited = waited;
    lastHeard = word;
  };
  const tick = () => {
    count();
    if (spent >= budgetMs || silent >= silentMs) {
      ended = true;
      onSpent();
      return;
    }
    timer = setTimeout(tick, tickMs);
  };
  timer = setTimeout(tick, tickMs);
  return {
    pause() {
      if (ended || !running) return;
      count();
      running = false;
    },
    resume() {
      if (ended || running) return;
      last = now();
      lastAwaited = awaited();
      lastHeard = heard();
      running = true;
    },
    end() {
      ended = true;
      clearTimeout(timer);
    },
  };
}
