// Sign-out: the App forgets the account at once; the device's stored session
// and the host's Google account selection are cleared behind it.
import { googleSignOut } from './nativeCredentials';
import { platformFetch } from './serviceApi';
import { signOutSession } from './sessionSignOut';

/** What sign-out reads and changes of the application session. */
export interface SignOutSession {
  readonly origin: string;
  readonly counters: { sessionGeneration: number };
  token(): string | null;
  userId(): string | null;
  /** The running sync client of the session, if any. */
  syncClient(): { cancel(): void } | null;
  /** Empties the App's account state: session, book list, open book, sign-in screen, sync status. */
  clearAccountState(): void;
  showNoticeKey(key: string): void;
}

export async function handleSignOut(host: SignOutSession): Promise<void> {
  const token = host.token();
  const userId = host.userId();
  host.syncClient()?.cancel();
  host.counters.sessionGeneration += 1;
  host.clearAccountState();
  await Promise.all([
    token
      ? signOutSession(host.origin, token, platformFetch, userId).catch(() => host.showNoticeKey('app.139f4fa343c2'))
      : Promise.resolve(),
    googleSignOut().catch(() => host.showNoticeKey('auth.googleSignOutFailed')),
  ]);
}
