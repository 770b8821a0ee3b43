// The share a busy thread gets, read by a spinning worker of the page's own:
// what a bound of work reads while the probe starts, runs and starts again.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ThreadShareSlice } from './threadShareSlice';

/** A worker that stands in for the spinning probe: the test sends its slices. */
class FakeProbe {
  static started: FakeProbe[] = [];
  static failing = false;
  onmessage: ((event: { data: ThreadShareSlice }) => void) | null = null;
  onerror: (() => void) | null = null;
  ended = false;
  constructor() {
    if (FakeProbe.failing) throw new Error('no workers here');
    FakeProbe.started.push(this);
  }
  slice(ran: number, wall: number): void {
    this.onmessage?.({ data: { ran, wall } });
  }
  terminate(): void {
    this.ended = true;
  }
}

async function freshProbe(): Promise<typeof import('./busyThreadShare').busyThreadShare> {
  vi.resetModules();
  return (await import('./busyThreadShare')).busyThreadShare;
}

const latestProbe = () => FakeProbe.started[FakeProbe.started.length - 1];

beforeEach(() => {
  vi.useFakeTimers();
  FakeProbe.started = [];
  FakeProbe.failing = false;
  vi.stubGlobal('Worker', FakeProbe);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('the share a busy thread gets', () => {
  it('is read by the probe once its slices come, and the last reading stands between them', async () => {
    const busyThreadShare = await freshProbe();
    // Still starting: no reading of its own, so the caller reads the page's (it used to read a whole core).
    expect(busyThreadShare()).toBeNull();
    latestProbe().slice(20, 100);
    latestProbe().slice(10, 100);
    expect(busyThreadShare()).toBeCloseTo(0.15);
    expect(busyThreadShare()).toBeCloseTo(0.15);
    latestProbe().slice(0, 100);
    expect(busyThreadShare()).toBe(0.05);
  });

  it('keeps its reading through a probe ended unasked and the next one starting', async () => {
    const busyThreadShare = await freshProbe();
    busyThreadShare();
    latestProbe().slice(30, 100);
    expect(busyThreadShare()).toBeCloseTo(0.3);
    vi.advanceTimersByTime(3_000);
    expect(FakeProbe.started.map((probe) => probe.ended)).toEqual([true]);
    // A second piece of work asks: a new probe starts, and has no slice yet.
    expect(busyThreadShare()).toBeCloseTo(0.3);
    expect(FakeProbe.started).toHaveLength(2);
    latestProbe().slice(60, 100);
    expect(busyThreadShare()).toBeCloseTo(0.6);
  });

  it('is left to the caller where no worker can start', async () => {
    FakeProbe.failing = true;
    const busyThreadShare = await freshProbe();
    expect(busyThreadShare()).toBeNull();
    expect(busyThreadShare()).toBeNull();
  });
});
