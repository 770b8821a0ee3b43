// The update flow's state machine: one check, download or install at a time,
// every failure ending in `error`, every change a new snapshot object.
import { createStateStore } from '../../core/stateStore';
import type { PreInstallHook, UpdateCheck, UpdateHandle, Updater, UpdaterState } from './updateTypes';

const initialState: UpdaterState = Object.freeze({ status: 'idle', downloaded: 0 });

export function createUpdater(checkForUpdate: UpdateCheck, beforeInstall: PreInstallHook): Updater {
  const store = createStateStore(initialState);
  let handle: UpdateHandle | null = null;
  let busy = false;

  const publish = (next: UpdaterState) => {
    store.replace(Object.freeze(next));
  };

  const withoutTotal = (): UpdaterState => {
    const { total: _total, ...rest } = store.getState();
    return rest;
  };

  // Runs one operation under the busy flag; a call made meanwhile is dropped.
  const exclusive = async (operation: () => Promise<void>) => {
    if (busy) return;
    busy = true;
    try {
      await operation();
    } catch {
      // The one error text says it all; no detail is kept.
      publish({ ...store.getState(), status: 'error' });
    } finally {
      busy = false;
    }
  };

  return {
    snapshot: store.getState,
    subscribe: store.subscribe,
    check: () =>
      exclusive(async () => {
        publish({ status: 'checking', downloaded: 0 });
        const previous = handle;
        handle = null;
        if (previous) await previous.close();
        const found = await checkForUpdate();
        if (!found) {
          publish({ status: 'latest', downloaded: 0 });
          return;
        }
        handle = found;
        publish({
          status: 'available',
          downloaded: 0,
          version: found.version,
          ...(found.body ? { notes: found.body } : {}),
        });
      }),
    download: async () => {
      if (busy || !handle || store.getState().status !== 'available') return;
      const update = handle;
      await exclusive(async () => {
        publish({ ...withoutTotal(), status: 'downloading', downloaded: 0 });
        let receiving = true;
        try {
          await update.download((event) => {
            if (!receiving) return;
            if (event.event === 'Started') {
              const length = event.data.contentLength;
              publish(typeof length === 'number' ? { ...store.getState(), total: length } : withoutTotal());
            } else if (event.event === 'Progress') {
              publish({ ...store.getState(), downloaded: store.getState().downloaded + event.data.chunkLength });
            }
          });
        } finally {
          receiving = false;
        }
        publish({ ...store.getState(), status: 'ready' });
      });
    },
    install: async () => {
      if (busy || !handle || store.getState().status !== 'ready') return;
      const update = handle;
      await exclusive(async () => {
        publish({ ...store.getState(), status: 'installing' });
        await beforeInstall();
        // The host ends this process once the new program runs; nothing below is seen then.
        await update.install();
      });
    },
  };
}
