// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { createUpdater } from './updater';
import type { DownloadEvent, UpdateHandle, UpdaterState } from './updateTypes';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function fakeUpdate(version: string, events: DownloadEvent[] = [], calls: string[] = []): UpdateHandle {
  return {
    version,
    body: `Notes of ${version}`,
    download: async (onEvent) => {
      calls.push(`download ${version}`);
      for (const event of events) onEvent(event);
    },
    install: async () => {
      calls.push(`install ${version}`);
    },
    close: async () => {
      calls.push(`close ${version}`);
    },
  };
}

// Records every published snapshot.
function record(updater: ReturnType<typeof createUpdater>) {
  const states: UpdaterState[] = [];
  updater.subscribe(() => states.push(updater.snapshot()));
  return states;
}

describe('updater', () => {
  it('finds an update, sums the download progress and installs after the hook', async () => {
    const calls: string[] = [];
    const events: DownloadEvent[] = [
      { event: 'Started', data: { contentLength: 5242880 } },
      { event: 'Progress', data: { chunkLength: 2000000 } },
      { event: 'Progress', data: { chunkLength: 3242880 } },
      { event: 'Finished' },
    ];
    const updater = createUpdater(async () => fakeUpdate('1.2.0', events, calls), async () => {
      calls.push('hook');
    });
    const initial = updater.snapshot();
    expect(initial).toEqual({ status: 'idle', downloaded: 0 });
    const states = record(updater);

    await updater.check();
    await updater.download();
    await updater.install();

    expect(states.map((state) => [state.status, state.downloaded, state.total])).toEqual([
      ['checking', 0, undefined],
      ['available', 0, undefined],
      ['downloading', 0, undefined],
      ['downloading', 0, 5242880],
      ['downloading', 2000000, 5242880],
      ['downloading', 5242880, 5242880],
      ['ready', 5242880, 5242880],
      ['installing', 5242880, 5242880],
    ]);
    expect(states[1]).toMatchObject({ version: '1.2.0', notes: 'Notes of 1.2.0' });
    // Each change is a new, frozen object; the one before stays as it was.
    expect(new Set([initial, ...states]).size).toBe(states.length + 1);
    expect(Object.isFrozen(states[3])).toBe(true);
    expect(calls).toEqual(['download 1.2.0', 'hook', 'install 1.2.0']);
  });

  it('releases the previous update on a new check, also from ready, and forgets its fields', async () => {
    const calls: string[] = [];
    const versions = ['1.2.0', '1.3.0'];
    const updater = createUpdater(async () => fakeUpdate(versions.shift()!, [], calls), async () => {});
    await updater.check();
    await updater.download();
    expect(updater.snapshot().status).toBe('ready');
    const states = record(updater);
    await updater.check();
    expect(calls).toEqual(['download 1.2.0', 'close 1.2.0']);
    expect(states[0]).toEqual({ status: 'checking', downloaded: 0 });
    expect(updater.snapshot()).toMatchObject({ status: 'available', version: '1.3.0' });
  });

  it('drops calls made while one runs, and ignores download and install out of their status', async () => {
    const pending = deferred<UpdateHandle | null>();
    const check = vi.fn(() => pending.promise);
    const updater = createUpdater(check, async () => {});
    await updater.download();
    await updater.install();
    expect(updater.snapshot().status).toBe('idle');

    const first = updater.check();
    await updater.check();
    await updater.download();
    expect(check).toHaveBeenCalledTimes(1);
    pending.resolve(null);
    await first;
    expect(updater.snapshot().status).toBe('latest');
    await updater.download();
    await updater.install();
    expect(updater.snapshot().status).toBe('latest');
  });

  it('ends every failure in error and lets a new check begin again', async () => {
    const failures: Record<string, () => ReturnType<typeof createUpdater>> = {
      check: () =>
        createUpdater(async () => {
          throw new Error('network down');
        }, async () => {}),
      release: () => {
        const update = { ...fakeUpdate('1.2.0'), close: () => Promise.reject(new Error('resource id 7 is invalid')) };
        return createUpdater(async () => update, async () => {});
      },
      download: () => {
        const update = { ...fakeUpdate('1.2.0'), download: () => Promise.reject('the update package signature is invalid') };
        return createUpdater(async () => update, async () => {});
      },
      hook: () =>
        createUpdater(async () => fakeUpdate('1.2.0'), async () => {
          throw new Error('Finish the current operation before installing');
        }),
      install: () => {
        const update = { ...fakeUpdate('1.2.0'), install: () => Promise.reject('Permission denied') };
        return createUpdater(async () => update, async () => {});
      },
    };
    for (const [step, make] of Object.entries(failures)) {
      const updater = make();
      await updater.check();
      if (step === 'release') await updater.check();
      await updater.download();
      await updater.install();
      expect(updater.snapshot().status, step).toBe('error');
    }
  });
});
