// Opening a PDF: the engine works on a private copy of the caller's buffer and
// asks the reader for a password as long as the document needs one.
import { getDocument, PasswordResponses } from 'pdfjs-dist';
import type { PDFDocumentProxy } from 'pdfjs-dist';
import { translate } from '../../l10n';
import { promptPassword } from '../../dialogs/appDialog';
import { pdfOpenOptions } from './pdfEngine';
import { forgetPassword, PdfPasswordCancelled, rememberedPassword, rememberPassword } from './pdfPasswords';

export interface LoadPdfOptions {
  /** False: never prompt; a document needing another password than the remembered one fails. */
  interactive?: boolean;
  /** Each time the password prompt opens. */
  onPrompt?: () => void;
  /** Each time the reader submits a password. */
  onResume?: () => void;
}

export interface PdfLoad {
  promise: Promise<PDFDocumentProxy>;
  /** Ends the load, an open prompt and a loaded document. */
  destroy(): Promise<void>;
}

type AnswerPassword = (password: string) => void;

export function loadPdf(buffer: ArrayBuffer, options: LoadPdfOptions = {}): PdfLoad {
  const remembered = rememberedPassword(buffer);
  // The engine takes its data away to the worker; the caller's buffer stays whole.
  const data = new Uint8Array(buffer.slice(0));
  const task = getDocument({ ...pdfOpenOptions(data), ...(remembered === undefined ? {} : { password: remembered }) });
  const prompt = new AbortController();
  let candidate = remembered;
  let endLoad: (reason: unknown) => void = () => {};
  const ended = new Promise<never>((_, reject) => {
    endLoad = reject;
  });
  const fail = (reason: unknown) => {
    endLoad(reason);
    task.destroy().catch(() => undefined);
  };

  if (options.interactive !== false) {
    task.onPassword = (answer: AnswerPassword, reason: number) => {
      forgetPassword(buffer);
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
    if (candidate !== undefined) rememberPassword(buffer, candidate);
    return document;
  });
  // A caller that destroyed the load may never look at its outcome.
  promise.catch(() => undefined);

  return {
    promise,
    destroy: async () => {
      prompt.abort();
      await task.destroy();
    },
  };
}
