// The session's open book: it finds once where the reader reads the book from
// (a library file in ranges, a file read whole, the bytes the store holds),
// has the map lay out its cards, and hands both down to the reading screen.
import { translate } from '../../l10n';
import type { MapWorkspace } from '../../map/workspace';
import { syncBook, type BookSync } from '../../sync/bookSync';
import { bytesInHand } from '../../store/localContent';
import { nextTask } from '../../core/pageTasks';
import { getBookRecord } from '../../store/storeClient';
import type { Book, MapNode } from '../../store/types';
import { readingSourceOf } from './bookReadingSource';
import type { OpenBookPart } from './openBook';
import type { AppCounters, AppSessionStore } from './sessionState';

export interface ReadingPart {
  /** Opens a library book, as its card does. */
  openBook(bookId: string): Promise<void>;
  /** Shows a book just imported, with its cards, as a freshly opened one. */
  showNewBook(book: Book, nodes: MapNode[]): void;
}

export interface ReadingPartOptions {
  store: AppSessionStore;
  counters: AppCounters;
  workspace: Pick<MapWorkspace, 'readBookMap'>;
  openBook: Pick<OpenBookPart, 'show'>;
  syncClient(): BookSync | null;
  syncFailed(): void;
  showNotice(text: string): void;
}

export function createReadingPart({ store, counters, workspace, openBook, syncClient, syncFailed, showNotice }: ReadingPartOptions): ReadingPart {
  const state = store.getState;
  const show = openBook.show;

  return {
    async openBook(bookId) {
      if (!state().ready) return;
      const request = { id: bookId, started: performance.now() };
      const session = counters.sessionGeneration;
      counters.openGeneration += 1;
      const generation = counters.openGeneration;
      const current = () => counters.sessionGeneration === session && counters.openGeneration === generation;

      syncBook(syncClient(), bookId, () => {
        if (current()) syncFailed();
      });

      try {
        const stored = await getBookRecord(bookId);
        if (!current() || !stored) return;
        const source = await readingSourceOf(stored);
        if (!current()) return;
        if (!source) {
          showNotice(translate('app.0510f8139b30'));
          return;
        }
        const nodes = await workspace.readBookMap(stored);
        if (!current()) return;
        // The map's cards, read and laid out, and the reading screen's first
        // drawing each take tens of milliseconds on a map of a thousand: in
        // one task the page answered nothing else for over 100 ms.
        await nextTask();
        if (!current()) return;
        show(stored, source, request, nodes, true);
      } catch {
        if (current()) showNotice(translate('app.38312d26fd05'));
      }
    },

    showNewBook(book, nodes) {
      // The import hands the book over with the bytes it read, when the page holds them.
      const bytes = bytesInHand(book);
      if (bytes) {
        show(book, { kind: 'stored', bookId: book.id, bytes }, null, nodes, false);
        return;
      }
      const generation = counters.openGeneration;
      const session = counters.sessionGeneration;
      readingSourceOf(book).then(
        (source) => {
          if (source && counters.openGeneration === generation && counters.sessionGeneration === session) show(book, source, null, nodes, false);
        },
        () => showNotice(translate('app.38312d26fd05')),
      );
    },
  };
}
