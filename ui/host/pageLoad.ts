// The host loads the app again when the page's process has ended (a crash, a
// kill, memory running out) and marks that load with a parameter of its
// address. The page takes the parameter out of its address once it has told
// the reader; the navigation's own entry keeps the address it was loaded from,
// so what that load means can still be read later in the page's life.

/** The parameter the host adds; the host's window code names it too. */
export const restartParameter = 'restarted';

type NavigationEntries = Pick<Performance, 'getEntriesByType'>;

/** True for a page that the host loaded after its last page's process ended. */
export function loadedAfterRestart(timing: NavigationEntries | undefined = globalThis.performance): boolean {
  const entry = timing?.getEntriesByType?.('navigation')[0];
  if (!entry) return false;
  try {
    return new URL(entry.name).searchParams.has(restartParameter);
  } catch {
    return false;
  }
}
