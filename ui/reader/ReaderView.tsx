// The reader panel's content: the reader of the open book's kind, rebuilt
// whole when the reader asks to reopen the book.
import { useCallback, useState, type ReactElement } from 'react';
import type { ReaderViewProps } from './common/readerTypes';
import { EpubReaderView } from './epub/EpubReaderView';
import { PdfReaderView } from './pdf/PdfReaderView';

export type { ReaderViewProps } from './common/readerTypes';

export function ReaderView(props: ReaderViewProps): ReactElement | null {
  const [retries, setRetries] = useState(0);
  const onRetry = useCallback(() => setRetries((count) => count + 1), []);
  const key = `${props.book.id}:${retries}`;
  if (props.book.format !== 'pdf') return <EpubReaderView key={key} {...props} onRetry={onRetry} />;
  return <PdfReaderView key={key} {...props} onRetry={onRetry} />;
}
