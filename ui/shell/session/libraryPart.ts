// The session's library and notice line: the book list and its loading, the
// import flag, the library's own commands, and the notice that hides itself.
import { translate } from '../../l10n';
import type { Watch } from '../../core/watchers';
import { errorText } from '../../host/errorText';
import { listedRecord } from '../../store/localContent';
import { listBooks } from '../../store/storeClient';
import type { Book, MapNode } from '../../store/types';
import { readChosenFile } from '../../import/readChosenFile';
import { deleteLibraryBook, renameLibraryBook, type LibrarySession } from '../library/libraryActions';
import { noticeFromError } from './notice';
import { importLeftOnPurpose, importUnderWay } from '../../import/importUnderWay';
import { takeRestartMark } from './restartNotice';
import { tellStartNotices } from './startNotices';
import { isNativeHost } from '../../host/platform';
import type { OpenBookPart } from './openBook';
import type { ReadingPart } from './readingPart';
import { sweepUnfinishedImports } from '../../store/unfinishedImports';
import { unfinishedPackageFiles } from '../../import/unfinishedExports';
import type { AppCounters, AppSessionStore } from './sessionState';

const noticeMs = 4200;

export interface Notices {
  showNotice(text: string): void;
  /** A notice by its message key, so that it follows a later change of language. */
  showNoticeKey(key: string): void;
  /** The message of a failure; an account error keeps its key. */
  showError(error: unknown): void;
}

export function createNotices(store: AppSessionStore): Notices {
  return {
    showNotice: (text) => store.update({ notice: text, noticeKey: null }),
    showNoticeKey: (key) => store.update({ notice: translate(key), noticeKey: key }),
    showError: (error) => store.update(noticeFromError(error)),
  };
}

export interface LibraryPart extends Notices {
  bookList(): readonly Book[];
  importing(): boolean;
  setBookList(change: Book[] | ((books: Book[]) => Book[])): void;
  setImporting(importing: boolean): void;
  /** The session's generation now: a result of an earlier one is dropped. */
  sessionGeneration(): number;
  /** Opens a library book, as its card does. */
  openBook(bookId: string): Promise<void>;
  /** A newly imported book: at the head of the list, open in the workspace with these cards. */
  showImportedBook(book: Book, nodes: MapNode[]): void;
  /** Leaves the open book and reads the library again. */
  closeBook(): void;
  importPickedFile(file: File): Promise<void>;
  deleteBook(book: Book): Promise<void>;
  renameBook(book: Book): Promise<void>;
}

/** What the library's commands need of the whole session. */
export interface LibraryCommandsSession extends LibrarySession {
  readonly commands: { importDocument(fileName: string, source: ArrayBuffer): Promise<void> };
}

export interface LibraryPartOptions {
  store: AppSessionStore;
  counters: AppCounters;
  openBook: Pick<OpenBookPart, 'close'>;
  reading: ReadingPart;
  notices: Notices;
  /** The whole session, once it is made. */
  session(): LibraryCommandsSession;
}

export function createLibraryPart({ store, counters, openBook, reading, notices, session }: LibraryPartOptions): LibraryPart {
  const state = store.getState;
  const { showNotice } = notices;
  const setBookList: LibraryPart['setBookList'] = (change) =>
    store.update({ bookList: typeof change === 'function' ? change(state().bookList) : change });
  return {
    ...notices,
    bookList: () => state().bookList,
    importing: () => state().importing,
    setBookList,
    setImporting: (importing) => store.update({ importing }),
    sessionGeneration: () => counters.sessionGeneration,
    openBook: reading.openBook,
    showImportedBook(book, nodes) {
      setBookList((books) => [listedRecord(book), ...books]);
      reading.showNewBook(book, nodes);
    },
    closeBook() {
      openBook.close();
      // A listing that a sign-out or another account overtook is of a library no longer shown.
      const generation = counters.sessionGeneration;
      listBooks().then((books) => {
        if (counters.sessionGeneration === generation) store.update({ bookList: books });
      }, () => {});
    },
    async importPickedFile(file) {
      const generation = counters.sessionGeneration;
      let bytes: ArrayBuffer;
      try {
        bytes = await readChosenFile(file);
      } catch (error) {
        if (counters.sessionGeneration === generation) showNotice(translate('app.d36c5ca5130f', { p0: errorText(error) }));
        return;
      }
      if (counters.sessionGeneration === generation) await session().commands.importDocument(file.name, bytes);
    },
    deleteBook: (book) => deleteLibraryBook(session(), book),
    renameBook: (book) => renameLibraryBook(session(), book),
  };
}

/** The library's load at a new account or the first moment of readiness, and the notice line's hiding. */
export function watchLibrary(watch: Watch, store: AppSessionStore, notices: Notices): void {
  const state = store.getState;
  watch(
    () => [state().userId, state().ready],
    () => {
      if (!state().ready) return;
      let current = true;
      // Marks for the start benchmark (bench/start): the library's first store call and its answer.
      performance.mark('tervalon:library asked');
      listBooks().then(
        (books) => {
          performance.mark('tervalon:library listed');
          if (current) store.update({ bookList: books });
        },
        () => {
          if (current) notices.showNotice(translate('app.1457a5e89be6'));
        },
      );
      return () => {
        current = false;
      };
    },
  );

  // Nothing was lost with the page: what it had saved is in the store. An
  // import under way did not finish, and the reader is told which; what it
  // had stored of a large map (no listing shows it) goes with its file.
  // An export the last page or host left unfinished is told after: the host
  // has taken away what it wrote, and the earlier file of its name is as it was.
  void tellStartNotices({
    restarted: takeRestartMark(),
    onePage: isNativeHost(),
    mark: importUnderWay,
    left: importLeftOnPurpose,
    sweep: sweepUnfinishedImports,
    tell: (notice) => {
      if (notice.kind === 'restarted') notices.showNoticeKey('common.restarted');
      else notices.showNotice(translate(notice.kind === 'leftImport' ? 'common.closedDuringImport' : 'common.restartedDuringImport', { p0: notice.name }));
    },
  })
    .then(() => (isNativeHost() ? unfinishedPackageFiles() : []))
    .then(
      (names) => {
        if (names.length > 0) notices.showNotice(translate('app.a53238d6cfc8', { p0: translate('export.unfinished', { p0: names.join(', ') }) }));
      },
      () => undefined,
    );

  // The notice line hides 4.2 s after it was set, but never while the sign-in screen shows it.
  watch(
    () => [state().notice, state().token, state().signInOpen],
    () => {
      if (!state().notice || state().signInOpen) return;
      const timer = setTimeout(() => store.update({ notice: '' }), noticeMs);
      return () => clearTimeout(timer);
    },
  );
}
