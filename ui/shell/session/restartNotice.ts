// The host loads the app again when the page's process has ended (a crash, a
// kill, memory running out) and marks that load with a parameter of the
// address. The page tells the reader once, then drops the mark so that a
// later reload says nothing.

import { restartParameter } from '../../host/pageLoad';

/** True once for a page the host loaded after a restart. */
export function takeRestartMark(location: Location = window.location, history: History = window.history): boolean {
  const url = new URL(location.href);
  if (!url.searchParams.has(restartParameter)) return false;
  url.searchParams.delete(restartParameter);
  history.replaceState(history.state, '', url.href);
  return true;
}
