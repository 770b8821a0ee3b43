// The books whose page is no longer drawn ahead on this device. The top
// book's page drawn ahead is the one step of the warm-up whose cost the book
// decides: a page whose pattern draws itself grew the engine's worker by a
// gigabyte and more, the system ended the page's process for it, and the
// page loaded again warmed the same book again. A mark names the book while
// its page is drawn ahead: a page that finds the mark at its start knows the
// last one did not survive that book. Such a book, and one whose page ahead
// its document's backstop stopped, is kept out of every later warm-up.
import { onLeftOnPurpose } from '../../host/leftOnPurpose';
import { loadedAfterRestart } from '../../host/pageLoad';
import { isNativeHost } from '../../host/platform';
import { workMark, type WorkMark } from '../../host/workMarks';

const skippedKey = 'tervalon-warm-up-skipped';
// The newest ones; an older book dropped from the list is tried once more.
const keptSkips = 50;

export interface WarmUpRecord {
  mayWarm(bookId: string): boolean;
  /** The book's page is about to be drawn ahead. */
  started(bookId: string): void;
  /** Its drawing ended; `tooCostly`: the document's backstop stopped it, never again. */
  ended(bookId: string, tooCostly: boolean): void;
}

export function warmUpRecord(
  storage: () => Storage | undefined = () => globalThis.localStorage,
  underWay: WorkMark = workMark('tervalon-warm-up-under-way', storage),
  // A browser tab closed or reloaded hears `pagehide`, so a mark it finds was
  // left by a process that ended. The host gives the page of a window it closes
  // a moment only to hear it: there a mark counts only on the load that
  // follows a process's end.
  lastPageEnded: () => boolean = () => !isNativeHost() || loadedAfterRestart(),
): WarmUpRecord {
  let skipped: string[] | undefined;
  let stopListening = () => {};
  const write = (list: string[]) => {
    try {
      storage()?.setItem(skippedKey, JSON.stringify(list));
    } catch {
      // Kept for this page at least.
    }
  };
  const skip = (bookId: string) => {
    const list = read().filter((id) => id !== bookId);
    list.push(bookId);
    skipped = list.slice(-keptSkips);
    write(skipped);
  };
  const read = (): string[] => {
    if (skipped) return skipped;
    let stored: unknown = null;
    try {
      stored = JSON.parse(storage()?.getItem(skippedKey) ?? 'null');
    } catch {
      stored = null;
    }
    skipped = Array.isArray(stored) ? stored.filter((id): id is string => typeof id === 'string') : [];
    const died = underWay.take();
    if (died && lastPageEnded()) skip(died);
    return skipped;
  };
  return {
    mayWarm: (bookId) => !read().includes(bookId),
    started: (bookId) => {
      read();
      underWay.set(bookId);
      // A page the reader leaves (a reload, a close) did survive: only a process that ends leaves the mark.
      stopListening();
      stopListening = onLeftOnPurpose(underWay.clear);
    },
    ended: (bookId, tooCostly) => {
      stopListening();
      stopListening = () => {};
      underWay.clear();
      if (tooCostly) skip(bookId);
    },
  };
}
