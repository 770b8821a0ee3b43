// Deleting the account: the service first, then everything this device keeps
// of it. Nothing local goes before the service has accepted the deletion.
import type { Book } from '../store/types';
import { AuthApiError } from './authApiError';
import { AccountDeletionTimeout, requestAccountDeletion } from './accountRequests';
import type { FetchLike } from './serviceApi';

export const deleteAccountConfirmation = 'DELETE ACCOUNT';

export interface DeletionHost {
  origin: string;
  token(): string | null;
  userId(): string | null;
  sessionGeneration(): number;
  deleting(): boolean;
  setDeleting(deleting: boolean): void;
  deleteConfirmation(): string;
  showNotice(text: string): void;
  showError(error: unknown): void;
  /** Stops the sync client of the session, when there is one, before the library is emptied. */
  cancelSync(): void;
  listBooks(): Promise<Book[]>;
  signOutSession(origin: string, token: string, userId: string): Promise<void>;
  clearLibrary(expectedOwner: string): Promise<void>;
  removeBookFile(path: string): Promise<void>;
  /** The App signed out with an empty library: its session generation raised, the dialog closed, the notice shown. */
  accountDeleted(): void;
  fetchImpl?: FetchLike;
}

export async function handleDeleteAccount(host: DeletionHost): Promise<void> {
  const token = host.token();
  const userId = host.userId();
  const confirmation = host.deleteConfirmation();
  if (!token || !userId || host.deleting() || confirmation !== deleteAccountConfirmation || !host.origin) return;
  const generation = host.sessionGeneration();
  const current = () => host.sessionGeneration() === generation;
  host.setDeleting(true);
  host.showNotice('');
  try {
    await requestAccountDeletion(host.origin, token, confirmation, host.fetchImpl);
    if (!current()) return;
    host.cancelSync();
    const books = await host.listBooks();
    if (!current()) return;
    await host.signOutSession(host.origin, token, userId);
    if (!current()) return;
    await host.clearLibrary(userId);
    if (!current()) return;
    for (const book of books) {
      if (!current()) break;
      if (book.filePath) await host.removeBookFile(book.filePath).catch(() => undefined);
    }
    if (!current()) return;
    host.setDeleting(false);
    host.accountDeleted();
  } catch (error) {
    if (current()) host.showError(new AuthApiError(error instanceof AccountDeletionTimeout ? 'app.3a84c0441ad2' : 'app.3451bcbacc23'));
  } finally {
    if (current()) host.setDeleting(false);
  }
}
