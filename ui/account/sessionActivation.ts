import { removeBookFile } from '../store/bookFiles';
import { clearLibrary, listBooks, readLibraryOwner } from '../store/storeClient';
import type { AccountSession } from './accountSession';
import { storeBoundSession } from './sessionStore';

/**
 * Makes a fresh sign-in the device's session. A library of another account is
 * replaced only when the reader agrees; false when they did not.
 */
export async function activateSession(
  session: AccountSession,
  confirmReplace: () => Promise<boolean>,
  removeFile: (path: string) => Promise<void> = removeBookFile,
): Promise<boolean> {
  const owner = await readLibraryOwner();
  if (owner && owner !== session.userId) {
    if (!(await confirmReplace())) return false;
    const books = await listBooks();
    await clearLibrary(owner);
    for (const book of books) {
      if (book.filePath) await removeFile(book.filePath).catch(() => undefined);
    }
  }
  await storeBoundSession(session);
  return true;
}
