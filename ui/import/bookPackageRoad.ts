// The import pipeline's road for a book package: the package becomes a new
// book with its whole map, asked about when its document is already on the
// shelf, and restored in the workspace.
import { analytics } from '../diagnostics/analytics';
import { confirmAction } from '../dialogs/appDialog';
import { isNativeHost } from '../host/platform';
import { translate } from '../l10n';
import { removeBookFile, writeBookFile } from '../store/bookFiles';
import { commitNewBook } from '../store/changeLog';
import { clockNow } from '../store/serverClock';
import type { Book } from '../store/types';
import { importBookPackage } from './bookPackageImport';
import { sourceBytes } from './bookSource';
import { makeCover } from './covers';
import { sha256Hex } from './encodings';
import { prepareImportDocument } from './importChecks';
import type { ImportHost, ImportRun, PackageRoad } from './importPipeline';

export interface BookPackageRoadHost {
  /** Asks synchronisation, when signed in, for the whole library; a failure only marks the sync status failed. */
  syncLibrary(): void;
}

async function dropKeptFile(run: ImportRun): Promise<void> {
  const path = run.keptFile;
  if (!path) return;
  run.keptFile = null;
  await removeBookFile(path).catch(() => undefined);
}

export function createBookPackageRoad(roadHost: BookPackageRoadHost): PackageRoad {
  return async function bookPackageRoad(run: ImportRun, host: ImportHost): Promise<void> {
    const imported = await importBookPackage(await sourceBytes(run.source));
    const now = clockNow(host.userId());
    const nodes = imported.nodes.map((node) => ({ ...node, updatedAt: now }));

    const bytes = await prepareImportDocument(imported.book.bytes, imported.book.format);
    const book: Book = { ...imported.book, bytes, size: bytes.byteLength, sha256: await sha256Hex(bytes), updatedAt: now };
    run.checkpoint();

    const existing = host.bookList().find((listed) => listed.sha256 === book.sha256);
    if (existing) {
      const keepCopy = await confirmAction(translate('app.16b43cda0cb1', { p0: existing.title }));
      run.checkpoint();
      if (!keepCopy) {
        await dropKeptFile(run);
        await host.openBook(existing.id);
        return;
      }
    }

    if (book.cover === undefined) {
      const cover = await makeCover(bytes, book.format);
      if (cover !== undefined) book.cover = cover;
      run.checkpoint();
    }
    // The host's copy held the package, never the book's document.
    await dropKeptFile(run);

    run.checkpoint();
    if (isNativeHost()) {
      run.keptFile = await writeBookFile(book.id, bytes);
      book.filePath = run.keptFile;
    }
    await commitNewBook(book, nodes, host.userId() ?? undefined);
    // From here the file belongs to the committed book.
    run.keptFile = null;
    if (!run.isCurrent()) return;
    analytics.event('book_imported');

    host.showImportedBook(book, nodes);
    host.showNotice(translate('app.46216700f069'));
    roadHost.syncLibrary();
  };
}
