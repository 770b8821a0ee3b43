// Proving that a document opens before it becomes a book, and turning an
// encrypted PDF into one without encryption on the way.
import type { PDFDocumentProxy } from 'pdfjs-dist';
import { translate } from '../l10n';
import { EpubPartTooLarge } from '../documents/openEpub';
import {
  decryptPdfForImport,
  loadPdf,
  PdfPasswordCancelled,
  watchCost,
  type CostWatch,
  type PassedLimit,
  type PdfLoad,
} from '../documents/openPdf';
import { askPdfPassword } from '../dialogs/pdfPassword';
import type { PdfSource } from '../documents/readingSource';
import type { BookFormat } from '../store/types';
import { sourceBytes } from './bookSource';
import { makeCover, makePdfCover } from './covers';
import { createEpubBook } from './epubBooks';
import { checkLimits } from './importTimeouts';
import { StoppableWork } from './stoppableWork';

export type OnPdfDocument = (document: PDFDocumentProxy) => Promise<void> | void;
/** Takes over a PDF that passed the check, instead of its being destroyed. */
type KeepPdf = (load: PdfLoad, document: PDFDocumentProxy) => void;

/** The check's own refusals: its time ran out, or the document took more memory than it may. */
class CheckLimitPassed extends Error {
  constructor(passed: PassedLimit) {
    super(translate(passed === 'memory' ? 'reader.bookPartTooLarge' : 'app.681702585fef'));
    this.name = 'CheckLimitPassed';
  }
}

/** An engine's own error, passed on as itself in the reader's language. */
function worded<T extends Error>(error: T, message: string): T {
  error.message = message;
  return error;
}

/**
 * The reader sees one of four errors, in their language: a cancelled
 * password, the time-out, a book too large (a part of it, or the memory it
 * takes to open), or "cannot be opened". The engines' own errors keep their
 * type.
 */
function checkFailure(error: unknown): unknown {
  if (error instanceof PdfPasswordCancelled) return worded(error, translate('pdf.passwordCancelled'));
  if (error instanceof EpubPartTooLarge) return worded(error, translate('reader.bookPartTooLarge'));
  if (error instanceof CheckLimitPassed) return error;
  return new Error(translate('app.9674c3eea181'), { cause: error });
}

async function openPdf(
  work: StoppableWork,
  bytes: PdfSource,
  timer: CheckTimer,
  onDocument?: OnPdfDocument,
  keep?: KeepPdf,
) {
  // The engine's worker is the app's own preparation, not the document's: on
  // a busy machine starting it can take longer than the whole time-out, which
  // then failed a book that opens well.
  timer.stop();
  // The time-out starts with the document, once the engine has its worker
  // ready. The reader may take as long as they like over a password; the
  // time-out starts afresh after it.
  const load = work.adopt(
    loadPdf(bytes, { askPassword: askPdfPassword, onStart: timer.arm, onPrompt: timer.stop, onResume: timer.arm, plainPictures: true }),
  );
  const document = await load.promise;
  work.step();
  if (document.numPages < 1) throw new Error('The document has no pages');
  await document.getPage(1);
  work.step();
  if (onDocument) {
    await onDocument(document);
    work.step();
  }
  if (keep) {
    work.release(load);
    keep(load, document);
  }
}

async function openEpub(work: StoppableWork, source: PdfSource) {
  const bytes = await sourceBytes(source);
  work.step();
  const book = work.adopt(await createEpubBook());
  await book.open(bytes);
  work.step();
  const first = book.spine.first();
  if (!first) throw new Error('The book has no spine item');
  await first.load(book.load.bind(book));
  work.step();
}

interface CheckTimer {
  arm: () => void;
  stop: () => void;
  expired: Promise<never>;
}

function checkTimer(work: StoppableWork): CheckTimer {
  let watch: CostWatch | undefined;
  let expire: (error: Error) => void = () => {};
  const expired = new Promise<never>((_, reject) => {
    expire = reject;
  });
  const stop = () => {
    watch?.end();
    watch = undefined;
  };
  const arm = () => {
    stop();
    if (!work.live) return;
    watch = watchCost(
      () => checkLimits,
      (passed) => expire(new CheckLimitPassed(passed)),
    );
  };
  return { arm, stop, expired };
}

/** `bytes`: the document, or for a PDF a host book file that the engine reads in ranges. */
export async function checkDocumentOpens(
  bytes: PdfSource,
  format: BookFormat,
  onDocument?: OnPdfDocument,
  keep?: KeepPdf,
): Promise<void> {
  const work = new StoppableWork('app.95e117fa8e70');
  const timer = checkTimer(work);
  timer.arm();
  const opening = format === 'pdf' ? openPdf(work, bytes, timer, onDocument, keep) : openEpub(work, bytes);
  try {
    await Promise.race([opening, timer.expired]);
  } catch (error) {
    throw checkFailure(error);
  } finally {
    work.end();
    timer.stop();
    opening.catch(() => undefined);
  }
}

function isEncrypted(info: unknown): boolean {
  const filter = (info as { EncryptFilterName?: unknown } | null)?.EncryptFilterName;
  return typeof filter === 'string' && filter !== '';
}

/**
 * The bytes to store: the very buffer given, or a new buffer holding the PDF
 * without its encryption. Callers compare identity to learn which.
 */
export async function prepareImportDocument(bytes: ArrayBuffer, format: BookFormat): Promise<ArrayBuffer> {
  let result = bytes;
  // Decrypting inside the check reuses the password just entered and counts against its time.
  await checkDocumentOpens(bytes, format, async (document) => {
    const { info } = await document.getMetadata();
    if (isEncrypted(info)) result = await decryptPdfForImport(bytes);
  });
  if (result !== bytes) await checkDocumentOpens(result, format);
  return result;
}

/** A document that passed the open check, and what the import needs of it afterwards. */
export interface PreparedDocument {
  /** What to store: the very source given, or a new buffer holding the PDF without its encryption. */
  source: PdfSource;
  /** The cover, drawn from the PDF the check opened (never opened twice); never rejects. */
  makeCover(): Promise<string | undefined>;
  /** Ends the PDF kept open for the cover. */
  close(): void;
}

/**
 * `prepareImportDocument` for the import of one document: a PDF is opened once
 * for the check, its metadata and its cover; a host file is read in ranges, and
 * whole only when it must be rewritten without encryption.
 */
export async function prepareDocument(source: PdfSource, format: BookFormat): Promise<PreparedDocument> {
  let result: PdfSource = source;
  let kept: { load: PdfLoad; document: PDFDocumentProxy } | undefined;
  const keep: KeepPdf = (load, document) => {
    kept = { load, document };
  };
  const close = () => {
    kept?.load.destroy().catch(() => undefined);
    kept = undefined;
  };
  try {
    await checkDocumentOpens(
      source,
      format,
      async (document) => {
        const { info } = await document.getMetadata();
        if (isEncrypted(info)) result = await decryptPdfForImport(await sourceBytes(source));
      },
      keep,
    );
    if (result !== source) {
      close();
      await checkDocumentOpens(result, format, undefined, keep);
    }
  } catch (error) {
    close();
    throw error;
  }
  const opened = kept;
  return {
    source: result,
    makeCover: () =>
      opened
        ? makePdfCover(opened.document, opened.load.worker)
        : sourceBytes(result).then((bytes) => makeCover(bytes, format), () => undefined),
    close,
  };
}
