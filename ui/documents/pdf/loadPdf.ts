// Opening a PDF: the engine works on a private copy of the caller's buffer, or
// reads a book file in ranges through the reader the caller hands in, and asks
// its caller for a password as long as the document needs one. It prepares
// its worker itself.
import { getDocument, PasswordResponses } from 'pdfjs-dist';
import type { PDFDocumentLoadingTask, PDFDocumentProxy, PDFWorker } from 'pdfjs-dist';
import { pdfOpenOptions } from './pdfEngine';
import { isBookFileReader, type BookFileReader, type PdfSource } from '../readingSource';
import { BookFileRangeTransport, rangeChunkBytes } from './pdfSource';
import { createHeldRanges } from './heldRanges';
import { forgetPassword, PdfPasswordCancelled, rememberedPassword, rememberPassword } from './pdfPasswords';
import { endDocument, endPdfWorker, ownPdfWorker, pdfWorkerReady } from './pdfWorker';
import { dropLeftCopies } from './lineHeightFaces';
import { closedDocument, openedIn } from './pageBackstop';
import { forgetEngineFaces } from './engineFaces';

/** Why the document asks for a password: none was given, or the one given was wrong. */
export type PasswordRequest = 'required' | 'incorrect';

/**
 * Asks the reader for the document's password: resolves with the text typed
 * (empty text included), or with nothing when the reader cancels or `signal`
 * aborts.
 */
export type AskPassword = (request: PasswordRequest, signal: AbortSignal) => Promise<string | null | undefined>;

export interface LoadPdfOptions {
  /** Absent: never ask; a document needing another password than the remembered one fails. */
  askPassword?: AskPassword;
  /** When the engine starts on the document, its worker ready: what the opening itself takes is timed from here. */
  onStart?: () => void;
  /** Each time the password prompt opens. */
  onPrompt?: () => void;
  /** Each time the reader submits a password. */
  onResume?: () => void;
  /**
   * The engine's worker hands pictures over as their pixels, not drawn on a
   * canvas of its own: in the host's web view that canvas took 0.5 s for the
   * picture of one scanned page, twice what the page's thread takes to draw
   * the pixels. For a document drawn once and small, such as a cover: the
   * reader's pages keep their pictures off the page's thread.
   */
  plainPictures?: boolean;
  /**
   * The most bytes of a book file this document may read in all; past
   * them its reads fail, and so does the document. For a look ahead (the
   * warm-up), which must not read a page of hundreds of megabytes.
   */
  readBytes?: number;
}

export interface PdfLoad {
  promise: Promise<PDFDocumentProxy>;
  /** Ends the load, an open prompt and a loaded document, and the worker with them. */
  destroy(): Promise<void>;
  /** The document's own worker; none where the engine runs it in the page. */
  readonly worker?: PDFWorker;
}

type AnswerPassword = (password: string) => void;

const MiB = 1024 * 1024;

/**
 * What the page keeps of the book files its documents read, for the
 * next open of the same book: a reopened book (or the one the warm-up opened
 * ahead) finds the ranges its page needs at hand. A few books' worth of what
 * opening a page reads; a read of more than 2 MiB (a scanned page's picture)
 * is not kept.
 */
export const heldBookBytes = 8 * MiB;
const recentBookBytes = createHeldRanges({ unitBytes: rangeChunkBytes, limitBytes: heldBookBytes, largestKept: 2 * MiB });

/** A book file up to this size is read whole once its first page is asked for. */
export const wholeBookBytes = 4 * MiB;

/** The book file's reads, failing once `limit` bytes have been asked for in all. */
function readsWithin(file: BookFileReader, limit: number): BookFileReader {
  let left = limit;
  const take = (bytes: number) => {
    if (bytes > left) throw new Error('The document needs more of its file than this reading allows');
    left -= bytes;
  };
  return {
    path: file.path,
    size: file.size,
    read: async (offset, length, options) => {
      take(length);
      return file.read(offset, length, options);
    },
    readRanges: async (ranges, options) => {
      take(ranges.reduce((sum, [, length]) => sum + length, 0));
      return file.readRanges(ranges, options);
    },
    readPieces: async (offset, length, onPiece, options) => {
      take(length);
      return file.readPieces(offset, length, onPiece, options);
    },
  };
}

function documentBytes(
  source: PdfSource,
  onReadFailure: (error: unknown) => void,
  readBytes: number | undefined,
  onTransport: (transport: BookFileRangeTransport) => void,
) {
  if (isBookFileReader(source)) {
    const file = readBytes === undefined ? source : readsWithin(source, readBytes);
    const range = new BookFileRangeTransport(file, onReadFailure, recentBookBytes);
    onTransport(range);
    return {
      ...pdfOpenOptions({ range }),
      rangeChunkSize: rangeChunkBytes,
      // Only what a page needs is read: never the rest of a large file behind
      // it. A small book is read whole behind its first page: each later page
      // of it otherwise waited for the road, in the host at load 35-45 a
      // 194 ms median of a 409 ms page where the same page read from memory
      // took 44 of 141 ms.
      disableAutoFetch: readBytes !== undefined || source.size > wholeBookBytes,
      disableStream: true,
    };
  }
  // The engine takes its data away to the worker; the caller's buffer stays whole.
  return pdfOpenOptions({ data: new Uint8Array(source.slice(0)) });
}

/** `source`: the document's bytes, or a book file read in ranges through its reader; it also keys the remembered password. */
export function loadPdf(source: PdfSource, options: LoadPdfOptions = {}): PdfLoad {
  let worker: PDFWorker | undefined;
  const prompt = new AbortController();
  let task: PDFDocumentLoadingTask | undefined;
  // The engine lets go of its reads only once its worker answers the document's
  // end, and a worker still waiting on a range, or ended from the page, answers
  // late or never: the reads of a book file end with the load instead.
  let transport: BookFileRangeTransport | undefined;
  let candidate: string | undefined;
  let endLoad: (reason: unknown) => void = () => {};
  const ended = new Promise<never>((_, reject) => {
    endLoad = reject;
  });
  let document: PDFDocumentProxy | undefined;
  // The document's work ends with it, whatever the worker is doing.
  const end = () => {
    transport?.abort();
    const ending = task ? endDocument(task, worker) : Promise.resolve();
    endPdfWorker(worker);
    if (task) forgetEngineFaces(task.docId);
    // The copies of the faces just taken away go with them.
    dropLeftCopies();
    if (document) closedDocument(document);
    return ending;
  };
  const fail = (reason: unknown) => {
    endLoad(reason);
    end().catch(() => undefined);
  };

  const start = (own: PDFWorker | undefined): Promise<PDFDocumentProxy> => {
    worker = own;
    if (prompt.signal.aborted) {
      endPdfWorker(own);
      return Promise.reject(new Error('Loading aborted'));
    }
    options.onStart?.();
    const remembered = rememberedPassword(source);
    candidate = remembered;
    const opening = getDocument({
      ...documentBytes(source, (error) => fail(error), options.readBytes, (range) => (transport = range)),
      ...(options.plainPictures ? { isOffscreenCanvasSupported: false } : {}),
      ...(worker ? { worker } : {}),
      ...(remembered === undefined ? {} : { password: remembered }),
    });
    task = opening;
    const { askPassword } = options;
    if (askPassword) {
      opening.onPassword = (answer: AnswerPassword, reason: number) => {
        forgetPassword(source);
        options.onPrompt?.();
        askPassword(reason === PasswordResponses.INCORRECT_PASSWORD ? 'incorrect' : 'required', prompt.signal).then(
          (typed) => {
            if (prompt.signal.aborted) return;
            if (typed === null || typed === undefined) {
              fail(new PdfPasswordCancelled());
              return;
            }
            candidate = typed;
            options.onResume?.();
            answer(typed);
          },
          fail,
        );
      };
    }
    return opening.promise;
  };

  // Where the engine runs in the page and needs no preparing, it starts at once, in the caller's own turn.
  const own = ownPdfWorker();
  const ready = pdfWorkerReady();
  const opened = own ? own.then(start) : ready ? ready.then(() => start(undefined)) : start(undefined);
  const promise = Promise.race([opened, ended]).then((opening) => {
    if (candidate !== undefined) rememberPassword(source, candidate);
    document = opening;
    openedIn(opening, worker);
    return opening;
  });
  // A caller that destroyed the load may never look at its outcome.
  promise.catch(() => undefined);

  return {
    promise,
    destroy: async () => {
      prompt.abort();
      await end();
    },
    get worker() {
      return worker;
    },
  };
}
