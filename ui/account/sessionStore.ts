// The signed-in account's session on this device: the web view's local storage
// and, inside the host, a mirror in the library store's meta rows. Every write
// raises a counter, so that work which waited can tell that another write came
// in meanwhile and yield to it.
import { translate } from '../l10n';
import { isNativeHost } from '../host/platform';
import { bindLibrary, readStoredSession, writeStoredSession } from '../store/storeClient';
import { sessionTexts, type AccountSession } from './accountSession';

export const sessionStorageKey = 'tervalon-account-session';

let writeCount = 0;
// Host writes land in call order; a failed one does not stop the next.
let hostWrites: Promise<void> = Promise.resolve();

/** Raised by every session write and by the start of every bound store. */
export function sessionWriteCount(): number {
  return writeCount;
}

function localText(): string | null {
  try {
    return localStorage.getItem(sessionStorageKey);
  } catch {
    return null;
  }
}

function parsed(text: string | null): unknown {
  if (text === null) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

/** The local copy as stored, attempt id included; only the refresh reads it. */
export function readLocalCopy(): unknown {
  return parsed(localText());
}

export function readSession(): AccountSession | null {
  return sessionTexts(readLocalCopy());
}

export async function writeSession(session: AccountSession | null): Promise<void> {
  writeCount += 1;
  const text = session === null ? null : JSON.stringify(session);
  if (text === null) localStorage.removeItem(sessionStorageKey);
  else localStorage.setItem(sessionStorageKey, text);
  if (!isNativeHost()) return;
  const write = hostWrites.catch(() => undefined).then(() => writeStoredSession(text));
  hostWrites = write;
  await write;
}

/** The session to start from; inside the host a valid host copy wins over the local one. */
export async function loadSession(): Promise<AccountSession | null> {
  if (!isNativeHost()) return readSession();
  const noted = writeCount;
  await hostWrites;
  if (writeCount !== noted) return readSession();
  const text = await readStoredSession();
  if (writeCount !== noted) return readSession();
  const hostSession = typeof text === 'string' ? sessionTexts(parsed(text)) : null;
  if (!hostSession) return readSession();
  try {
    localStorage.setItem(sessionStorageKey, text as string);
  } catch {
    // The host copy stays the one this load answers; the next load copies it again.
  }
  return hostSession;
}

/** Binds the library to the session's account, then stores the session. */
export async function storeBoundSession(session: AccountSession): Promise<void> {
  writeCount += 1;
  const noted = writeCount;
  await bindLibrary(session.userId);
  if (writeCount !== noted) throw new Error(translate('app.32df83c9547e'));
  await writeSession(session);
}
