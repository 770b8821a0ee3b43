import { createContext, useContext, useSyncExternalStore } from 'react';
import { appUpdater } from './appUpdater';
import type { UpdaterState } from './updateTypes';

/** The open function of the update dialog; null outside the desktop host. */
export const UpdateDialogOpener = createContext<(() => void) | null>(null);

export function useUpdateDialogOpener(): (() => void) | null {
  return useContext(UpdateDialogOpener);
}

export function useUpdaterState(): UpdaterState {
  return useSyncExternalStore(appUpdater.subscribe, appUpdater.snapshot, appUpdater.snapshot);
}
