// The Add book action: one picked file becomes a library book with its main
// root, is committed, shown in the workspace and handed to synchronisation.
// Every step that waits checks that no sign-in or sign-out happened meanwhile.
import { analytics } from '../diagnostics/analytics';
import { translate } from '../l10n';
import { confirmAction } from '../dialogs/appDialog';
import { isNativeHost } from '../host/platform';
import { removeBookFile } from '../store/bookFiles';
import type { Book, BookFormat, MapNode } from '../store/types';
import { readLimitOf } from './bookPackageLimits';
import { findDuplicate } from './duplicates';
import { sha256Hex } from '../core/sha256';
import { importNativeDocument } from './hostFiles';
import { markImportUnderWay } from './importUnderWay';
import type { PreparedDocument } from './importChecks';
import { sourceBytes, sourceKind, sourceSha256, sourceSize, type BookSource } from './bookSource';
import { isBookFileReader, type PdfSource } from '../documents/readingSource';
import { cleanImportName, documentTitle, importRoad, isSupportedName } from './importNames';
import { dropKeptFile, storeNewBook, type ImportRun } from './newBookRoad';
import { pickDocument } from './pickDocument';

export type { ImportRun };

/** What the pipeline reads and changes of the application component. */
export interface ImportHost {
  ready(): boolean;
  importing(): boolean;
  setImporting(importing: boolean): void;
  sessionGeneration(): number;
  /** The signed-in account, or null. */
  userId(): string | null;
  /** The library list, newest first. */
  bookList(): readonly Book[];
  showNotice(text: string): void;
  /** The browser's hidden file input; null inside the host. */
  fileInput(): HTMLInputElement | null;
  /** Opens a library book, as its card does. */
  openBook(bookId: string): Promise<void>;
  /**
   * A newly imported book: at the head of the library list, open in the
   * workspace with these nodes (laid out), the workspace reset, the main root
   * selected, the phone view on the reader.
   */
  showImportedBook(book: Book, nodes: MapNode[]): void;
  /** Asks synchronisation, when signed in, to push the book; a failure only marks the sync status failed. */
  syncBook(bookId: string): void;
}

export type PackageRoad = (run: ImportRun, host: ImportHost) => Promise<void>;

export interface ImportTools {
  /** The map's main root of a new book, stamped with the book's time. */
  createMainRoot(book: Book, now: number): MapNode;
  /** The roads of book packages and MarginNote packages, where they exist. */
  roads?: Partial<Record<'package' | 'marginpkg', PackageRoad>>;
}

export interface ImportPipeline {
  /** Never rejects: every failure ends in a notice. */
  importDocument(fileName: string, source: ArrayBuffer | string): Promise<void>;
  pickAndImport(): Promise<void>;
}

/**
 * The open check's code and the PDF engine's worker (a module of 1.2 MB),
 * loading while the reader chooses and the host copies: the check needs both
 * next, and the worker took longer to start than a copy of 200 MB. A chunk
 * that fails to load fails the check later, which reports it.
 */
function warmDocumentCheck(): void {
  void import('../documents/openPdf').then(({ startSparePdfWorker }) => startSparePdfWorker(), () => undefined);
  void import('./importChecks').catch(() => undefined);
}

function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function removeQuietly(path: string): Promise<void> {
  await removeBookFile(path).catch(() => undefined);
}

export function createImportPipeline(host: ImportHost, tools: ImportTools): ImportPipeline {
  // Which import last set `importing`: an older one that ends late leaves a newer one's flag alone.
  let latestImport = 0;

  async function documentRoad(run: ImportRun): Promise<void> {
    const { kind, whole } = await sourceKind(run.source);
    run.checkpoint();
    if (!kind) {
      await dropKeptFile(run);
      host.showNotice(translate('app.a98c9095a7a2'));
      return;
    }
    host.showNotice(translate('app.3f564b43b1ad'));
    // An EPUB is read whole; a PDF from the host is read in ranges by the engine.
    const checked = kind === 'epub' ? (whole ?? (await sourceBytes(run.source))) : run.source;
    run.checkpoint();
    // The checks run the documents' engines: loaded with the first import, not with the library.
    const { prepareDocument } = await import('./importChecks');
    const prepared = await prepareDocument(checked, kind);
    try {
      await finishDocument(run, kind, checked, prepared);
    } finally {
      prepared.close();
    }
  }

  async function finishDocument(run: ImportRun, kind: BookFormat, checked: PdfSource, prepared: PreparedDocument) {
    const unchanged = prepared.source === checked;
    // The stored file must hold the decrypted bytes, never the encrypted copy.
    if (!unchanged) await dropKeptFile(run);
    run.checkpoint();

    host.showNotice(translate('app.1862dd675ad9'));
    // The host hashed its copy while writing it; other bytes are hashed here.
    const sha256 = unchanged ? await sourceSha256(run.source) : await sha256Hex(prepared.source as ArrayBuffer);
    const size = unchanged ? sourceSize(run.source) : (prepared.source as ArrayBuffer).byteLength;
    // A PDF read in ranges stays in its file; the page holds no bytes of it.
    const bytes = isBookFileReader(prepared.source) ? new ArrayBuffer(0) : prepared.source;
    run.checkpoint();
    const duplicate = await findDuplicate(host.bookList(), sha256, size);
    run.checkpoint();
    if (duplicate) {
      const keepCopy = await confirmAction(translate('app.6a29df9787ae', { p0: duplicate.title }));
      run.checkpoint();
      if (!keepCopy) {
        // Nothing more is prepared: the book already there opens.
        host.showNotice('');
        await dropKeptFile(run);
        await host.openBook(duplicate.id);
        return;
      }
    }

    const { book, nodes } = await storeNewBook(run, () => host.userId(), {
      stamp: (now) => {
        const title = documentTitle(run.name);
        const book: Book = { id: run.bookId, title, filename: run.name, format: kind, sha256, bytes, size, createdAt: now, updatedAt: now };
        return { book, nodes: [tools.createMainRoot(book, now)] };
      },
      cover: () => prepared.makeCover(),
      announce: (step) => host.showNotice(translate(step === 'cover' ? 'app.8d2f7f8595b5' : 'app.c59e655021b6')),
    });
    if (!run.isCurrent()) return;

    analytics.event('book_imported');
    host.showImportedBook(book, nodes);
    host.showNotice(translate('app.a7bcd3b6bd56'));
    host.syncBook(book.id);
  }

  async function importDocument(fileName: string, source: ArrayBuffer | string): Promise<void> {
    if (!host.ready()) return;
    try {
      const name = cleanImportName(fileName);
      const road = importRoad(name);
      const packageRoad = road === 'document' ? undefined : tools.roads?.[road];
      if (!isSupportedName(name) || (road !== 'document' && !packageRoad)) {
        host.showNotice(translate('import.unsupported'));
        return;
      }
      await runImport(name, source, packageRoad);
    } finally {
      const input = host.fileInput();
      if (input) input.value = '';
    }
  }

  async function runImport(name: string, source: ArrayBuffer | string, packageRoad: PackageRoad | undefined) {
    const session = host.sessionGeneration();
    const current = () => host.sessionGeneration() === session;
    const thisImport = ++latestImport;
    host.setImporting(true);
    const endMark = markImportUnderWay(name);
    const bookId = crypto.randomUUID();
    let keptFile: string | null = null;
    try {
      let picked: BookSource;
      if (typeof source !== 'string') picked = source;
      else {
        if (/\.pdf$/i.test(name)) warmDocumentCheck();
        // A package is read whole from the host's copy, which the host refuses past the package's size.
        const copy = await importNativeDocument(source, bookId, readLimitOf(importRoad(name)));
        keptFile = copy.path;
        picked = copy;
      }
      const run: ImportRun = {
        name,
        source: picked,
        bookId,
        get keptFile() {
          return keptFile;
        },
        set keptFile(path) {
          keptFile = path;
        },
        isCurrent: current,
        checkpoint() {
          if (!current()) throw new Error(translate('app.ee6c6ad65095'));
        },
      };
      run.checkpoint();
      await (packageRoad ? packageRoad(run, host) : documentRoad(run));
    } catch (error) {
      if (keptFile) await removeQuietly(keptFile);
      if (current()) host.showNotice(translate('app.a8069027d506', { p0: errorMessage(error) }));
    } finally {
      // Cleared whenever this import ends, also after a sign-in meanwhile, which
      // would otherwise leave adding books and updates blocked until sign-out.
      if (thisImport === latestImport) {
        host.setImporting(false);
        endMark();
      }
    }
  }

  async function pickAndImport(): Promise<void> {
    if (!host.ready() || host.importing()) return;
    const session = host.sessionGeneration();
    if (!isNativeHost()) {
      host.fileInput()?.click();
      return;
    }
    warmDocumentCheck();
    let picked: Awaited<ReturnType<typeof pickDocument>>;
    try {
      picked = await pickDocument();
    } catch (error) {
      if (host.sessionGeneration() === session) {
        host.setImporting(false);
        host.showNotice(translate('app.d36c5ca5130f', { p0: errorMessage(error) }));
      }
      return;
    }
    if (picked && host.sessionGeneration() === session) await importDocument(picked.name, picked.uri);
  }

  return { importDocument, pickAndImport };
}
