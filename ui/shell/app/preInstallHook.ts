import type { PreInstallHook } from '../updates/updateTypes';

/**
 * The App's guard before an update is installed: refuse while an import or a
 * sign-in runs, otherwise let every queued map edit be written first.
 */
export function createPreInstallHook(busy: boolean, flush: () => Promise<unknown>): PreInstallHook {
  return async () => {
    if (busy) throw new Error('Finish the current operation before installing');
    await flush();
  };
}
