// Opening a PDF: the engine works on a private copy of the caller's buffer, or
// reads a host book file in ranges, and asks the reader for a password as long
// as the document needs one.
import { getDocument, PasswordResponses } from 'pdfjs-dist';
import type { PDFDocumentProxy } from 'pdfjs-dist';
import { translate } from '../../l10n';
import { promptPassword } from '../../dialogs/appDialog';
import { pdfOpenOptions } from './pdfEngine';
import { isHostPdfFile, type PdfSource } from './hostPdfFile';
import { readBookRange, readBookRanges } from '../../store/bookFiles';
import { BookFileRangeTransport, rangeChunkBytes, type ReadRange, type ReadRanges } from './pdfSource';
import { forgetPassword, PdfPasswordCancelled, rememberedPassword, rememberPassword } from './pdfPasswords';
import { endDocument, sharedPdfWorker } from './pdfWorker';

export interface LoadPdfOptions {
  /** False: never prompt; a document needing another password than the remembered one fails. */
  interactive?: boolean;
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
   * The most bytes of a host book file this document may read in all; past
   * them its reads fail, and so does the document. For a look ahead (the
   * warm-up), which must not read a page of hundreds of megabytes.
   */
  readBytes?: number;
}

export interface PdfLoad {
  promise: Promise<PDFDocumentProxy>;
  /** Ends the load, an open prompt and a loaded document. */
  destroy(): Promise<void>;
}

type AnswerPassword = (password: string) => void;

/** The book file's reads, failing once `limit` bytes have been asked for in all. */
function readsWithin(limit: number): { read: ReadRange; readMany: ReadRanges } {
  let left = limit;
  const take = (bytes: number) => {
    if (bytes > left) throw new Error('The document needs more of its file than this reading allows');
    left -= bytes;
  };
  return {
    read: async (path, offset, length) => {
      take(length);
      return readBookRange(path, offset, length);
    },
    readMany: async (path, ranges) => {
      take(ranges.reduce((sum, [, length]) => sum + length, 0));
      return readBookRanges(path, ranges);
    },
  };
}

function documentBytes(source: PdfSource, onReadFailure: (error: unknown) => void, readBytes: number | undefined) {
  if (isHostPdfFile(source)) {
    const reads = readBytes === undefined ? undefined : readsWithin(readBytes);
    return {
      ...pdfOpenOptions({ range: new BookFileRangeTransport(source, onReadFailure, reads?.read, reads?.readMany) }),
      rangeChunkSize: rangeChunkBytes,
      // Only what a page needs is read: never the rest of the file behind it.
      disableAutoFetch: true,
      disableStream: true,
    };
  }
  // The engine takes its data away to the worker; the caller's buffer stays whole.
  return pdfOpenOptions({ data: new Uint8Array(source.slice(0)) });
}

/** `source`: the document's bytes, or a host book file read in ranges; it also keys the remembered password. */
export function loadPdf(source: PdfSource, options: LoadPdfOptions = {}): PdfLoad {
  const remembered = rememberedPassword(source);
  const worker = sharedPdfWorker();
  const task = getDocument({
    ...documentBytes(source, (error) => fail(error), options.readBytes),
    ...(options.plainPictures ? { isOffscreenCanvasSupported: false } : {}),
    ...(worker ? { worker } : {}),
    ...(remembered === undefined ? {} : { password: remembered }),
  });
  const prompt = new AbortController();
  let candidate = remembered;
  let endLoad: (reason: unknown) => void = () => {};
  const ended = new Promise<never>((_, reject) => {
    endLoad = reject;
  });
  const fail = (reason: unknown) => {
    endLoad(reason);
    endDocument(task).catch(() => undefined);
  };

  if (options.interactive !== false) {
    task.onPassword = (answer: AnswerPassword, reason: number) => {
      forgetPassword(source);
      options.onPrompt?.();
      const message = translate(
        reason === PasswordResponses.INCORRECT_PASSWORD ? 'pdf.passwordIncorrect' : 'pdf.passwordRequired',
      );
      promptPassword(message, prompt.signal).then(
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

  const promise = Promise.race([task.promise, ended]).then((document) => {
    if (candidate !== undefined) rememberPassword(source, candidate);
    return document;
  });
  // A caller that destroyed the load may never look at its outcome.
  promise.catch(() => undefined);

  return {
    promise,
    destroy: async () => {
      prompt.abort();
      await endDocument(task);
    },
  };
}
