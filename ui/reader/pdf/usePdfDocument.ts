// Opening the book's document for the reader, and what the reader shows
// when that fails.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { PDFDocumentProxy } from 'pdfjs-dist';
import { translate } from '../../l10n';
import type { Book } from '../../store/types';
import { askPdfPassword } from '../../dialogs/pdfPassword';
import { endPdfWorker, loadPdf, type PdfLoad, PdfPasswordCancelled } from '../../documents/openPdf';
import { pdfSourceOfReading, type ReadingSource } from '../../documents/readingSource';

export interface OpenedDocument {
  document: PDFDocumentProxy | null;
  /** Empty while nothing failed. */
  error: string;
  setError: (error: string) => void;
  /**
   * Ends the worker the document is open in, whatever it is doing, and opens
   * the document again in another: a page whose drawing passed its bound
   * leaves the worker busy with it for good.
   */
  reopen: () => void;
}

function isAbandonedLoad(error: unknown): boolean {
  if (typeof error !== 'object' || error === null) return false;
  const { name, message } = error as { name?: unknown; message?: unknown };
  return name === 'RenderingCancelledException' || message === 'Loading aborted';
}

/** `enabled` false: a page of the continuous list, which shows the list's document. */
export function usePdfDocument(book: Book, source: ReadingSource, enabled: boolean): OpenedDocument {
  const [document, setDocument] = useState<PDFDocumentProxy | null>(null);
  const [error, setError] = useState('');
  // Saving the reading position hands in a new book object with the same file;
  // only another file is opened again.
  const opened = useRef(source);
  opened.current = source;
  const loaded = useRef<PdfLoad | null>(null);
  const [opening, setOpening] = useState(0);

  useEffect(() => {
    if (!enabled) return;
    let current = true;
    setDocument(null);
    const load = loadPdf(pdfSourceOfReading(opened.current), { askPassword: askPdfPassword });
    loaded.current = load;
    load.promise.then(
      (document) => {
        if (current) setDocument(document);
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

  const reopen = useCallback(() => {
    endPdfWorker(loaded.current?.worker);
    loaded.current = null;
    setOpening((count) => count + 1);
  }, []);

  return { document, error, setError, reopen };
}
