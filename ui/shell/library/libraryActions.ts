import { errorText } from '../../host/errorText';
import { translate } from '../../l10n';
import { clockNow } from '../../store/serverClock';
import { getBook } from '../../store/storeClient';
import { commitBookUpdate, deleteBookWithTombstone } from '../../store/changeLog';
import { removeBookFile } from '../../store/bookFiles';
import type { Book } from '../../store/types';
import { confirmAction, promptText } from '../../dialogs/appDialog';
import type { MapWorkspace } from '../../map/workspace';
import type { OpenBookPart } from '../session/openBook';
import { syncBook } from '../../sync/bookSync';
import type { CloudSyncClient } from '../../sync/cloudSyncClient';
import type { SyncStatus } from '../../sync/syncLoop';

/** What deleting and renaming a book read and change of the application session. */
export interface LibrarySession {
  ready(): boolean;
  userId(): string | null;
  readonly counters: { readonly sessionGeneration: number };
  /** The open book: a deleted book leaves the workspace empty, a renamed one is taken again. */
  readonly openedBook: Pick<OpenBookPart, 'current' | 'clearDeleted' | 'update'>;
  readonly workspace: Pick<MapWorkspace, 'counters'>;
  syncClient(): CloudSyncClient | null;
  setBookList(change: (books: Book[]) => Book[]): void;
  showNotice(text: string): void;
  setSyncStatus(status: SyncStatus): void;
}

/** A failed run marks the status only while the session that asked for it lasts. */
function syncInSession(host: LibrarySession, bookId: string, session: number): void {
  syncBook(host.syncClient(), bookId, () => {
    if (host.counters.sessionGeneration === session) host.setSyncStatus('failed');
  });
}

export async function deleteLibraryBook(host: LibrarySession, book: Book): Promise<void> {
  if (!host.ready()) return;
  const session = host.counters.sessionGeneration;
  const opened = host.workspace.counters.openGeneration;
  const confirmed = await confirmAction(translate('app.c6f44e61f205', { p0: book.title }));
  if (!confirmed || host.counters.sessionGeneration !== session) return;
  try {
    await deleteBookWithTombstone(book.id, host.userId());
  } catch {
    if (host.counters.sessionGeneration === session) host.showNotice(translate('app.f06e4127fc8b'));
    return;
  }
  let fileKept = false;
  if (book.filePath) {
    try {
      await removeBookFile(book.filePath);
    } catch {
      fileKept = true;
    }
  }
  if (host.counters.sessionGeneration !== session) return;
  host.setBookList((books) => books.filter((item) => item.id !== book.id));
  if (host.openedBook.current()?.id === book.id && host.workspace.counters.openGeneration === opened) host.openedBook.clearDeleted();
  host.showNotice(translate(fileKept ? 'app.9827ddf15510' : 'app.7ecdd120c06b'));
  syncInSession(host, book.id, session);
}

export async function renameLibraryBook(host: LibrarySession, book: Book): Promise<void> {
  const session = host.counters.sessionGeneration;
  const answer = await promptText(translate('book.rename'), book.title);
  const title = answer?.trim() ?? '';
  if (!title || title === book.title || host.counters.sessionGeneration !== session) return;
  let renamed: Book;
  try {
    const stored = await getBook(book.id);
    if (!stored || host.counters.sessionGeneration !== session) return;
    const userId = host.userId();
    renamed = { ...stored, title, updatedAt: clockNow(userId) };
    await commitBookUpdate(renamed, userId);
  } catch (error) {
    // The store's own sentence says what failed; there is no message of our own for it.
    if (host.counters.sessionGeneration === session) host.showNotice(errorText(error));
    return;
  }
  if (host.counters.sessionGeneration !== session) return;
  host.setBookList((books) => books.map((item) => (item.id === renamed.id ? { ...item, title: renamed.title, updatedAt: renamed.updatedAt } : item)));
  const open = host.openedBook.current();
  if (open?.id === renamed.id) host.openedBook.update({ ...open, title: renamed.title, updatedAt: renamed.updatedAt });
  syncInSession(host, renamed.id, session);
}
