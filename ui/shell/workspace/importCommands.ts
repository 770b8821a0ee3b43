// Import and export of the reading workspace: the import pipeline with its
// roads for book packages and MarginNote packages, and the book package's
// export. A chunk of its own, loaded after the library's first frame.
import { listedRecord } from '../../store/localContent';
import type { Book, MapNode } from '../../store/types';
import { createBookPackageRoad } from '../../import/bookPackageRoad';
import { exportBook } from '../../import/exportBook';
import { createImportPipeline, type ImportHost } from '../../import/importPipeline';
import { createMarginPackageRoad } from '../../import/marginnote/marginRoad';
import { createMainRoot } from '../../map/treeEdits';
import type { MapWorkspace } from '../../map/workspace';
import type { CloudSyncClient } from '../../sync/cloudSyncClient';
import type { SyncStatus } from '../../sync/syncLoop';

/**
 * What import and export read and change of the application session: the
 * import pipeline's host, which the session is as it stands, and what the
 * package roads add.
 */
export interface ReadingSession extends ImportHost {
  setBookList(change: (books: Book[]) => Book[]): void;
  /** The open book's map: opening, the edits. */
  readonly workspace: MapWorkspace;
  /** The open book: showing one just imported. */
  readonly reading: { showNewBook(book: Book, nodes: MapNode[]): void };
  syncClient(): CloudSyncClient | null;
  setSyncStatus(status: SyncStatus): void;
}

export interface ImportCommands {
  importDocument(fileName: string, source: ArrayBuffer | string): Promise<void>;
  pickAndImport(): Promise<void>;
  exportBook(book: Book): Promise<void>;
}

export function createImportCommands(session: ReadingSession): ImportCommands {
  const syncLibrary = () => {
    session
      .syncClient()
      ?.sync(null)
      .catch(() => session.setSyncStatus('failed'));
  };
  const pipeline = createImportPipeline(session, {
    createMainRoot,
    roads: {
      package: createBookPackageRoad({ syncLibrary }),
      marginpkg: createMarginPackageRoad({
        listBook: (book) => session.setBookList((books) => [listedRecord(book), ...books]),
        openListedBook: (book, nodes) => session.reading.showNewBook(book, nodes),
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
