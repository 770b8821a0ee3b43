// Import and export of the reading workspace: the import pipeline with its
// roads for book packages and MarginNote packages, and the book package's
// export. A chunk of its own, loaded after the library's first frame.
import type { Book } from '../../store/types';
import { createBookPackageRoad } from '../../import/bookPackageRoad';
import { exportBook } from '../../import/exportBook';
import { createImportPipeline, type ImportHost } from '../../import/importPipeline';
import { createMarginPackageRoad } from '../../import/marginnote/marginRoad';
import { createMainRoot } from '../../map/treeEdits';
import type { MapWorkspace } from '../../map/workspace';
import type { CloudSyncClient } from '../../sync/cloudSyncClient';
import type { SyncStatus } from '../../sync/syncLoop';

/** What import and export read and change of the application session. */
export interface ReadingSession {
  ready(): boolean;
  userId(): string | null;
  importing(): boolean;
  bookList(): readonly Book[];
  setImporting(importing: boolean): void;
  setBookList(change: (books: Book[]) => Book[]): void;
  readonly counters: { readonly sessionGeneration: number };
  /** The open book's map: opening, showing an imported book, the edits. */
  readonly workspace: MapWorkspace;
  syncClient(): CloudSyncClient | null;
  fileInput(): HTMLInputElement | null;
  showNotice(text: string): void;
  setSyncStatus(status: SyncStatus): void;
}

export interface ImportCommands {
  importDocument(fileName: string, source: ArrayBuffer | string): Promise<void>;
  pickAndImport(): Promise<void>;
  exportBook(book: Book): Promise<void>;
}

function importHost(session: ReadingSession): ImportHost {
  return {
    ready: () => session.ready(),
    importing: () => session.importing(),
    setImporting: (importing) => session.setImporting(importing),
    sessionGeneration: () => session.counters.sessionGeneration,
    userId: () => session.userId(),
    bookList: () => session.bookList(),
    showNotice: (text) => session.showNotice(text),
    fileInput: () => session.fileInput(),
    openBook: (bookId) => session.workspace.openBook(bookId),
    showImportedBook(book, nodes) {
      session.setBookList((books) => [book, ...books]);
      session.workspace.showBook(book, nodes);
    },
    syncBook(bookId) {
      session
        .syncClient()
        ?.sync(bookId)
        .catch(() => session.setSyncStatus('failed'));
    },
  };
}

export function createImportCommands(session: ReadingSession): ImportCommands {
  const syncLibrary = () => {
    session
      .syncClient()
      ?.sync(null)
      .catch(() => session.setSyncStatus('failed'));
  };
  const pipeline = createImportPipeline(importHost(session), {
    createMainRoot,
    roads: {
      package: createBookPackageRoad({ syncLibrary }),
      marginpkg: createMarginPackageRoad({
        listBook: (book) => session.setBookList((books) => [book, ...books]),
        openListedBook: (book, nodes) => session.workspace.showBook(book, nodes),
        syncLibrary,
      }),
    },
  });
  return {
    importDocument: pipeline.importDocument,
    pickAndImport: pipeline.pickAndImport,
    exportBook: (book: Book) => exportBook(book, session),
  };
}
