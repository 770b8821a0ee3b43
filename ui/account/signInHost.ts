// What the sign-in handlers need of the App: its notice line, its session
// state, its generation counter and its questions.
import type { AccountSession } from './accountSession';

export interface SignInHost {
  /** The service origin; empty when the app runs without a service. */
  origin: string;
  counters: { sessionGeneration: number };
  /** A notice in the words of the moment. */
  showNotice(text: string): void;
  /** A notice by its message key, so that it follows a later change of language. */
  showNoticeKey(key: string): void;
  /** The message of a failure; an account error keeps its key. */
  showError(error: unknown): void;
  /** The App takes the new account's token and user id. */
  setSession(session: Pick<AccountSession, 'token' | 'userId'>): void;
  setSignInOpen(open: boolean): void;
  confirmReplaceLibrary(): Promise<boolean>;
  language(): string;
  openServicePage(url: string): Promise<void>;
}
