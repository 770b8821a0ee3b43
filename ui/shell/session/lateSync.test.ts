// @vitest-environment node
// The stand-ins for synchronisation while its chunk is still on its way: what
// is asked of them before it arrives must hold once it has.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../../l10n';

const loops = vi.hoisted(() => ({ started: 0, stopped: 0 }));
vi.mock('../../sync/syncLoop', () => ({
  startSyncLoop: () => {
    loops.started += 1;
    return () => {
      loops.stopped += 1;
    };
  },
}));

// Each case starts with the chunk not yet loaded.
async function freshLateSync() {
  vi.resetModules();
  return import('./lateSync');
}

const loopHost = () => ({ setSyncStatus: vi.fn() }) as unknown as Parameters<Awaited<ReturnType<typeof freshLateSync>>['startLateSyncLoop']>[0];

beforeEach(() => {
  loops.started = 0;
  loops.stopped = 0;
});

describe('synchronisation before its code has arrived', () => {
  it('a client cancelled before its code arrived stays cancelled: its sync fails without asking the service', async () => {
    const { lateCloudSyncClient, syncChunk } = await freshLateSync();
    const fetchImpl = vi.fn<typeof fetch>();
    const client = lateCloudSyncClient({ baseUrl: 'https://service.test', token: 'tok', userId: 'u1', fetchImpl });
    client.cancel();
    expect(syncChunk.loaded()).toBeUndefined();
    await expect(client.sync(null)).rejects.toThrow(translate('app.df46deb72abf'));
    expect(fetchImpl).not.toHaveBeenCalled();
  });

  it('a loop stopped before its code arrived never starts; once the code is there a loop starts at once', async () => {
    const { startLateSyncLoop, syncChunk } = await freshLateSync();
    const stop = startLateSyncLoop(loopHost());
    stop();
    await syncChunk.load();
    expect(loops).toEqual({ started: 0, stopped: 0 });

    const stopNext = startLateSyncLoop(loopHost());
    expect(loops.started).toBe(1);
    stopNext();
    expect(loops.stopped).toBe(1);
  });
});
