// The import pipeline's road for a MarginNote package: the importer is loaded
// on first use, and each book it converts is checked, given a cover, stored
// and committed on its own before the next one is converted.
import { analytics } from '../../diagnostics/analytics';
import { isNativeHost } from '../../host/platform';
import { translate } from '../../l10n';
import type { Book, MapNode } from '../../store/types';
import { sourceBytes } from '../bookSource';
import { sha256Hex } from '../../core/sha256';
import type { ImportHost, PackageRoad } from '../importPipeline';
import { cardProgress, dropKeptFile, storeNewBook, type ImportRun } from '../newBookRoad';
import { MarginImportAbort, type BookWithNodes, type MarginImportResult } from './importTypes';

export interface MarginRoadHost {
  /** A copy of an imported book at the head of the library list, not opened. */
  listBook(book: Book): void;
  /** Opens an imported book, already listed, with these nodes laid out; the workspace reset, its root selected. */
  openListedBook(book: Book, nodes: MapNode[]): void;
  /** Asks synchronisation, when signed in, for the whole library; a failure only marks the sync status failed. */
  syncLibrary(): void;
}

type ImportPackages = (bytes: ArrayBuffer, options: { onBook: (converted: BookWithNodes, handedOver: number, sources: number) => Promise<void> }) => Promise<MarginImportResult>;

let importer: Promise<ImportPackages> | undefined;

function loadImporter(): Promise<ImportPackages> {
  importer ??= import('./importPackages').then((module) => module.importMarginPackages).catch((error: unknown) => {
    importer = undefined;
    throw error;
  });
  return importer;
}

function abortUnlessCurrent(run: ImportRun): void {
  if (!run.isCurrent()) throw new MarginImportAbort(translate('app.ee6c6ad65095'));
}

function summary(result: MarginImportResult): string {
  const count = result.books.length;
  if (result.failedSources.length > 0) return translate('import.partial', { p0: count, p1: result.failedSources.join(', ') });
  if (result.skippedNotes > 0 || result.skippedFiles > 0) {
    return translate('import.marginSummary', { p0: count, p1: result.skippedNotes, p2: result.skippedFiles });
  }
  return translate('import.finished', { p0: count });
}

export function createMarginPackageRoad(roadHost: MarginRoadHost): PackageRoad {
  return async function marginPackageRoad(run: ImportRun, host: ImportHost): Promise<void> {
    const importMarginPackages = await loadImporter();
    // The checks and covers run the documents' engines: loaded with the first import, not with the library.
    const [{ prepareImportDocument }, { makeCover }] = await Promise.all([import('../importChecks'), import('../covers')]);
    let first: BookWithNodes | undefined;

    async function storeBook(converted: BookWithNodes, handedOver: number, sources: number): Promise<void> {
      abortUnlessCurrent(run);
      const bytes = await prepareImportDocument(converted.book.bytes, converted.book.format);
      const sha256 = await sha256Hex(bytes);
      // Each document is stored on its own: a failure removes its file alone.
      const { book, nodes } = await storeNewBook(run, () => host.userId(), {
        stamp: (now) => ({
          book: { ...converted.book, bytes, size: bytes.byteLength, sha256, updatedAt: now },
          nodes: converted.nodes.map((node) => ({ ...node, updatedAt: now })),
        }),
        cover: (book) => makeCover(bytes, book.format),
        checkpoint: () => abortUnlessCurrent(run),
        progress: cardProgress((text) => host.showNotice(text)),
      });
      abortUnlessCurrent(run);
      first ??= { book: { ...book }, nodes };
      roadHost.listBook(isNativeHost() ? { ...book, bytes: new ArrayBuffer(0) } : { ...book });
      host.showNotice(translate('import.progress', { p0: handedOver + 1, p1: sources }));
      analytics.event('book_imported');
    }

    const packageBytes = await sourceBytes(run.source);
    // The host's copy held the package, never a book's document: each book gets a file of its own.
    await dropKeptFile(run);
    const result = await importMarginPackages(packageBytes, { onBook: storeBook });
    if (!run.isCurrent()) return;
    if (first) {
      roadHost.openListedBook(first.book, first.nodes);
      host.showNotice(summary(result));
      roadHost.syncLibrary();
    } else if (result.failedSources.length > 0) {
      host.showNotice(summary(result));
    }
  };
}
