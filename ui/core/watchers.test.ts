// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { createStateStore } from './stateStore';
import { startWatchers } from './watchers';

const settled = () => Promise.resolve();

describe('watchers', () => {
  it('run at once, then once per settled moment and only when what they read changed', async () => {
    const store = createStateStore({ a: 0, b: 0 });
    const watchers = startWatchers([store]);
    const runs: number[] = [];
    watchers.watch(
      () => [store.getState().a],
      () => {
        runs.push(store.getState().a);
      },
    );
    store.update({ a: 1 });
    store.update({ a: 2 });
    await settled();
    store.update({ b: 1 });
    await settled();
    expect(runs).toEqual([0, 2]);
  });

  it('undo each run before the next and at the stop, after the work ended with it, and look no more', async () => {
    const store = createStateStore({ a: 0 });
    const watchers = startWatchers([store]);
    const log: string[] = [];
    watchers.onStop(() => log.push('refresh stopped'));
    watchers.watch(
      () => [store.getState().a],
      () => {
        const a = store.getState().a;
        log.push(`run ${a}`);
        return () => log.push(`undo ${a}`);
      },
    );
    store.update({ a: 1 });
    await settled();
    watchers.stop();
    store.update({ a: 2 });
    await settled();
    expect(log).toEqual(['run 0', 'undo 0', 'run 1', 'refresh stopped', 'undo 1']);
  });
});
