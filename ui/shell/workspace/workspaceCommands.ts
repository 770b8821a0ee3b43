// The reading workspace's commands: the map's own edits from its workspace
// object, import through the import pipeline, export through the book
// package's module.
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

/** The map's own commands, with import and export beside them. */
export interface WorkspaceCommands extends MapWorkspace {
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

export function createWorkspaceCommands(session: ReadingSession): WorkspaceCommands {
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
    ...session.workspace,
    importDocument: pipeline.importDocument,
    pickAndImport: pipeline.pickAndImport,
    exportBook: (book) => exportBook(book, session),
  };
}
