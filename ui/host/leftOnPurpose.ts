// The page is left on purpose when the reader reloads it or closes its tab
// (`pagehide`), or closes the host's window: the host has no `pagehide` for
// a window that goes, and tells the page on a channel of its own just before,
// giving it a moment only. A page whose process ends hears neither.
import { listen } from './ipc';

/** The host's channel for the word that the page's window is closing: the native shell's `kWindowClosingChannel` (platform/shell/page_farewell.hpp), which a test holds this to. */
export const windowClosingChannel = 'window://closing';

/** Calls `handler` when the page is being left on purpose; the function returned stops listening. */
export function onLeftOnPurpose(handler: () => void): () => void {
  const left = () => handler();
  globalThis.addEventListener?.('pagehide', left);
  const unlisten = listen(windowClosingChannel, left);
  return () => {
    globalThis.removeEventListener?.('pagehide', left);
    unlisten();
  };
}

/**
 * While the host's window closes, holds the close until `finish` settles
 * (within the host's bound): what the reader asked for just before is
 * written. A reload or a tab closed cannot be held. The function returned
 * stops listening.
 */
export function holdWindowClose(finish: () => Promise<unknown>): () => void {
  return listen(windowClosingChannel, () => finish().catch(() => undefined));
}
