// The import pipeline's road for a book package: the package becomes a new
// book with its whole map, asked about when its document is already on the
// shelf, and restored in the workspace.
import { analytics } from '../diagnostics/analytics';
import { confirmAction } from '../dialogs/appDialog';
import { translate } from '../l10n';
import { importBookPackage } from './bookPackageImport';
import { sourceBytes } from './bookSource';
import { sha256Hex } from '../core/sha256';
import type { ImportHost, PackageRoad } from './importPipeline';
import { cardProgress, dropKeptFile, storeNewBook, type ImportRun } from './newBookRoad';

export interface BookPackageRoadHost {
  /** Asks synchronisation, when signed in, for the whole library; a failure only marks the sync status failed. */
  syncLibrary(): void;
}

export function createBookPackageRoad(roadHost: BookPackageRoadHost): PackageRoad {
  return async function bookPackageRoad(run: ImportRun, host: ImportHost): Promise<void> {
    // The checks and covers run the documents' engines: loaded with the first import, not with the library.
    const [{ prepareImportDocument }, { makeCover }] = await Promise.all([import('./importChecks'), import('./covers')]);
    const imported = await importBookPackage(await sourceBytes(run.source));
    const bytes = await prepareImportDocument(imported.book.bytes, imported.book.format);
    const sha256 = await sha256Hex(bytes);
    run.checkpoint();

    const existing = host.bookList().find((listed) => listed.sha256 === sha256);
    if (existing) {
      const keepCopy = await confirmAction(translate('app.16b43cda0cb1', { p0: existing.title }));
      run.checkpoint();
      if (!keepCopy) {
        await dropKeptFile(run);
        await host.openBook(existing.id);
        return;
      }
    }
    // The host's copy held the package, never the book's document.
    await dropKeptFile(run);

    const { book, nodes } = await storeNewBook(run, () => host.userId(), {
      stamp: (now) => ({
        book: { ...imported.book, bytes, size: bytes.byteLength, sha256, updatedAt: now },
        nodes: imported.nodes.map((node) => ({ ...node, updatedAt: now })),
      }),
      cover: (book) => makeCover(bytes, book.format),
      progress: cardProgress((text) => host.showNotice(text)),
    });
    if (!run.isCurrent()) return;
    analytics.event('book_imported');

    host.showImportedBook(book, nodes);
    host.showNotice(translate('app.46216700f069'));
    roadHost.syncLibrary();
  };
}
