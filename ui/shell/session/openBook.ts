// The open book has one owner: the session holds its record and where the
// reader reads it from, side by side in one update, and lets go of both when
// the book closes, so that a closed book's content (a whole EPUB, every book
// of a browser's library) is no longer held. The map's workspace shows the
// cards of whatever book this holds and asks it for the record.
import { letGoOfBytes } from '../../core/letGoOfBytes';
import { wholeBytesOf, type ReadingSource } from '../../documents/readingSource';
import type { MapWorkspace } from '../../map/workspace';
import { bytesInHand } from '../../store/localContent';
import type { Book, MapNode } from '../../store/types';
import type { AppSessionStore, OpenRequest } from './sessionState';

export interface OpenBookPart {
  /** The open book's record, or null when none is open. */
  current(): Book | null;
  /** Shows `book`, read from `source`, with its cards: as `readBookMap` laid them out, or to be laid out. */
  show(book: Book, source: ReadingSource, request: OpenRequest | null, nodes: MapNode[], laidOut: boolean): void;
  /** Takes a newer copy of the open book (a rename, a saved position); another book is ignored. */
  update(book: Book): void;
  /** Takes the library's copy of the open book and its cards after a sync; another book is ignored. */
  showSynced(book: Book, nodes: readonly MapNode[]): void;
  /** Leaves the book: its record, its source and its cards go; late results of its open are dropped. */
  close(): void;
  /** Empties the workspace after the open book itself was deleted. */
  clearDeleted(): void;
}

export function createOpenBook(store: AppSessionStore, workspace: MapWorkspace): OpenBookPart {
  const current = () => store.getState().currentBook;
  const isOpen = (book: Book) => current()?.id === book.id;
  // Leaves the book, and then lets go of the whole bytes the reader read it
  // from. Those are the session's alone: a file read for this opening, the
  // store's content read for it, or the bytes an import read and handed over.
  // The book's file and the store keep the book, and an upload reads it from
  // there, so nothing reads these again; let go of, they leave the page now
  // rather than at a collection that may not come (the bytes of a 500 MB
  // import stayed in the web process after its close).
  const leave = (clearWorkspace: () => void) => {
    const source = store.getState().reading?.source;
    store.update({ currentBook: null, reading: null });
    clearWorkspace();
    const whole = source ? wholeBytesOf(source) : null;
    if (whole) letGoOfBytes(whole);
  };
  return {
    current,
    show(book, source, request, nodes, laidOut) {
      // The source and the record come into sight together: the reader never meets another book's source.
      store.update({ currentBook: book, reading: { source, request } });
      if (laidOut) workspace.showBookMap(nodes);
      else workspace.showBook(nodes);
    },
    update(book) {
      if (isOpen(book)) store.update({ currentBook: book });
    },
    showSynced(book, nodes) {
      const open = current();
      if (!open || !isOpen(book)) return;
      // The reader keeps the content it holds; a synced record may come without it.
      store.update({ currentBook: { ...book, bytes: bytesInHand(open) ?? book.bytes } });
      workspace.showSyncedNodes(book.id, nodes);
    },
    close() {
      leave(() => workspace.closeBook());
    },
    clearDeleted() {
      leave(() => workspace.clearOpenBook());
    },
  };
}
