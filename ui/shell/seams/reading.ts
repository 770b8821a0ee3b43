// Seam of the reading workspace: import and export. The application
// component is written against these names; the workspace's own modules fill
// them in. The map's edits come from its workspace object and import from the
// import pipeline, export from the book package's own module.

import type { Book } from '../../store/types';
import { createBookPackageRoad } from '../../import/bookPackageRoad';
import { exportBook } from '../../import/exportBook';
import { createImportPipeline, type ImportHost } from '../../import/importPipeline';
import { createMarginPackageRoad } from '../../import/marginnote/marginRoad';
import { createMainRoot } from '../../map/treeEdits';
import type { MapWorkspace } from '../../map/workspace';
import type { CloudSyncClient } from '../../sync/cloudSyncClient';

export type { ExcerptDraft, NodeAction, PasteSource, ReaderJump } from '../../map/mapTypes';

export { acceptedFileTypes } from '../../import/importNames';
export { readChosenFile } from '../../import/readChosenFile';

// ---- What import and export may read and change of the App ----

/** Counters that drop late results; kept outside the render state. */
export interface AppCounters {
  sessionGeneration: number;
  openGeneration: number;
  editCounter: number;
  downloadGeneration: number;
}

export interface WorkspaceHost {
  /** The App's state as of the latest render. */
  state(): { ready: boolean; userId: string | null; token: string | null; bookList: Book[]; importing: boolean };
  setImporting(importing: boolean): void;
  setBookList(change: (books: Book[]) => Book[]): void;
  counters: AppCounters;
  /** The open book's map: opening, showing an imported book, the edits. */
  workspace: MapWorkspace;
  syncClient(): CloudSyncClient | null;
  fileInput(): HTMLInputElement | null;
  showNotice(text: string): void;
  showError(error: unknown): void;
  setSyncStatus(status: 'local' | 'syncing' | 'synced' | 'failed'): void;
}

/** The map's own commands, with import and export beside them. */
export interface WorkspaceCommands extends MapWorkspace {
  importDocument(fileName: string, source: ArrayBuffer | string): Promise<void>;
  pickAndImport(): Promise<void>;
  exportBook(book: Book): Promise<void>;
}

function importHost(host: WorkspaceHost): ImportHost {
  return {
    ready: () => host.state().ready,
    importing: () => host.state().importing,
    setImporting: host.setImporting,
    sessionGeneration: () => host.counters.sessionGeneration,
    userId: () => host.state().userId,
    bookList: () => host.state().bookList,
    showNotice: host.showNotice,
    fileInput: host.fileInput,
    openBook: (bookId) => host.workspace.openBook(bookId),
    showImportedBook(book, nodes) {
      host.setBookList((books) => [book, ...books]);
      host.workspace.showBook(book, nodes);
    },
    syncBook(bookId) {
      host
        .syncClient()
        ?.sync(bookId)
        .catch(() => host.setSyncStatus('failed'));
    },
  };
}

export function createWorkspaceCommands(host: WorkspaceHost): WorkspaceCommands {
  const syncLibrary = () => {
    host
      .syncClient()
      ?.sync(null)
      .catch(() => host.setSyncStatus('failed'));
  };
  const pipeline = createImportPipeline(importHost(host), {
    createMainRoot,
    roads: {
      package: createBookPackageRoad({ syncLibrary }),
      marginpkg: createMarginPackageRoad({
        listBook: (book) => host.setBookList((books) => [book, ...books]),
        openListedBook: (book, nodes) => host.workspace.showBook(book, nodes),
        syncLibrary,
      }),
    },
  });
  return {
    ...host.workspace,
    importDocument: pipeline.importDocument,
    pickAndImport: pipeline.pickAndImport,
    exportBook: (book) => exportBook(book, host),
  };
}
