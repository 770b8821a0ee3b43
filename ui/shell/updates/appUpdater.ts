// The page's one updater, idle until the first check; the checks go to the host.
import { createUpdater } from './updater';
import type { PreInstallHook, Updater } from './updateTypes';

const doNothing: PreInstallHook = async () => {};
let preInstallHook: PreInstallHook = doNothing;

/** Registers the hook run before an install; the returned function withdraws exactly this one. */
export function setPreInstallHook(hook: PreInstallHook): () => void {
  preInstallHook = hook;
  return () => {
    if (preInstallHook === hook) preInstallHook = doNothing;
  };
}

const updateCheckTimeoutMs = 15000;

export const appUpdater: Updater = createUpdater(
  async () => {
    const { checkForUpdate } = await import('./hostUpdater');
    return checkForUpdate(updateCheckTimeoutMs);
  },
  () => preInstallHook(),
);
