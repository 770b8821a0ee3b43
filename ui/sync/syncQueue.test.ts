// @vitest-environment node
// The order of sync runs: requests that wait together share one run, a
// request for a running entry waits for the next, book and library requests
// stay apart; a cancelled client sends nothing more.
import { describe, expect, it } from 'vitest';
import { createSyncQueue } from './syncQueue';

function gatedRuns() {
  const runs: (string | undefined)[] = [];
  const gates: (() => void)[] = [];
  const run = (bookId?: string) => {
    runs.push(bookId);
    return new Promise<void>((resolve, reject) => {
      gates.push(() => (bookId === 'bad' ? reject(new Error('run failed')) : resolve()));
    });
  };
  const releaseAll = async () => {
    for (let i = 0; i < 20; i += 1) {
      gates.splice(0).forEach((open) => open());
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  };
  return { runs, run, releaseAll };
}

describe('the sync queue', () => {
  it('joins waiting requests for one key, runs a running key again, and keeps book and library apart', async () => {
    const { runs, run, releaseAll } = gatedRuns();
    const queue = createSyncQueue(run);
    const first = queue.request('b0');
    const waiting = [queue.request('b1'), queue.request('b1'), queue.request('b1')];
    const library = queue.request();
    const again = queue.request('b0');
    await releaseAll();
    await Promise.all([first, ...waiting, library, again]);
    expect(runs).toEqual(['b0', 'b1', undefined, 'b0']);
  });

  it('rejects every waiter of a failed run with its error and goes on with the next entry', async () => {
    const { runs, run, releaseAll } = gatedRuns();
    const queue = createSyncQueue(run);
    const running = queue.request('b1');
    const failed = [queue.request('bad'), queue.request('bad')].map((p) => p.catch((error: Error) => error.message));
    const next = queue.request('b2');
    await releaseAll();
    expect(await Promise.all(failed)).toEqual(['run failed', 'run failed']);
    await Promise.all([running, next]);
    expect(runs).toEqual(['b1', 'bad', 'b2']);
  });
});
