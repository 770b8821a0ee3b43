// Opening the book's document for the reader, and what the reader shows
// when that fails.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { PDFDocumentProxy } from 'pdfjs-dist';
import { translate } from '../../l10n';
import type { Book } from '../../store/types';
import { askPdfPassword } from '../../dialogs/pdfPassword';
import { endPdfWorker, loadPdf, type PdfLoad, PdfPasswordCancelled, pdfWorkerEnded } from '../../documents/openPdf';
import { isCancelledRender } from '../../documents/drawPdfPage';
import { pdfSourceOfReading, type ReadingSource } from '../../documents/readingSource';

export interface OpenedDocument {
  document: PDFDocumentProxy | null;
  /**
   * The document's pages; while the same file opens again after `reopen`, the
   * count it had, so that the reader turns pages meanwhile. 0 before the first open.
   */
  pages: number;
  /** Empty while nothing failed. */
  error: string;
  setError: (error: string) => void;
}

/** A load given up on: destroyed before its document came, or its password prompt closed with it. */
function isAbandonedLoad(error: unknown): boolean {
  if (typeof error !== 'object' || error === null) return false;
  return isCancelledRender(error) || (error as { message?: unknown }).message === 'Loading aborted';
}

/** `enabled` false: a page of the continuous list, which shows the list's document. */
export function usePdfDocument(book: Book, source: ReadingSource, enabled: boolean): OpenedDocument {
  const [document, setDocument] = useState<PDFDocumentProxy | null>(null);
  const [pages, setPages] = useState(0);
  const [error, setError] = useState('');
  // Saving the reading position hands in a new book object with the same file;
  // only another file is opened again.
  const opened = useRef(source);
  opened.current = source;
  const loaded = useRef<PdfLoad | null>(null);
  const [opening, setOpening] = useState(0);
  // The next open is of the same file, in a fresh worker: its page count stays meanwhile.
  const reopening = useRef(false);

  // Ends the worker the document is open in, whatever it is doing, and opens the document again in another.
  const reopen = useCallback(() => {
    const worker = loaded.current?.worker;
    loaded.current = null;
    reopening.current = true;
    endPdfWorker(worker);
    setOpening((count) => count + 1);
  }, []);

  useEffect(() => {
    if (!enabled) return;
    let current = true;
    setDocument(null);
    if (!reopening.current) setPages(0);
    reopening.current = false;
    const load = loadPdf(pdfSourceOfReading(opened.current), { askPassword: askPdfPassword });
    loaded.current = load;
    // The open document's worker ended by its backstop takes the document with
    // it, which would then never answer again. A load that failed ended its
    // worker itself, and says why instead. The worker is the load's once the
    // document is open.
    void load.promise
      .then(() => pdfWorkerEnded(load.worker))
      .then(() => {
        if (current && loaded.current === load) reopen();
      }, () => undefined);
    load.promise.then(
      (document) => {
        if (!current) return;
        setDocument(document);
        setPages(document.numPages);
      },
      (failure: unknown) => {
        if (!current || isAbandonedLoad(failure)) return;
        if (failure instanceof PdfPasswordCancelled) {
          setError(translate('pdf.passwordCancelled'));
          return;
        }
        console.error('PDF loading failed', failure);
        setError(translate('app.7cbdc58cde47'));
      },
    );
    return () => {
      current = false;
      load.destroy().catch(() => undefined);
    };
  }, [enabled, book.id, book.sha256, book.filePath, opening]);

  return { document, pages, error, setError };
}
