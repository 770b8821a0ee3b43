// The code the library's first frame leaves out, loaded right after it: the
// first Add book, sign-in, settings or card dialog then finds its code there.
import { afterFirstFrame } from '../afterFirstFrame';
import { importChunk } from '../workspace/workspaceCommands';
import { MapDialogsChunk } from '../workspace/LateMapDialogs';
import { AccountDialogsChunk } from './LateAccountDialogs';
import { signInChunk } from '../session/lateSignIn';
import { syncChunk } from '../session/lateSync';

export const lateChunks: readonly { load(): Promise<unknown> }[] = [importChunk, signInChunk, syncChunk, AccountDialogsChunk, MapDialogsChunk];

/** Starts loading them once the first frame has shown; gives a function that cancels it if it has not started. */
export function loadLateChunks(): () => void {
  return afterFirstFrame(() => {
    // A chunk that fails now is loaded again by its first use, which reports the failure.
    for (const chunk of lateChunks) chunk.load().catch(() => undefined);
  });
}
