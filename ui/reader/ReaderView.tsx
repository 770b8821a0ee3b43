// The reader panel's content: the reader of the open book's kind, rebuilt
// whole when the reader asks to reopen the book.
import { useCallback, useState, type ReactElement } from 'react';
import type { ReaderViewProps } from './common/readerTypes';
import { PdfReaderView } from './pdf/PdfReaderView';

export type { ReaderViewProps } from './common/readerTypes';

export function ReaderView(props: ReaderViewProps): ReactElement | null {
  const [retries, setRetries] = useState(0);
  const onRetry = useCallback(() => setRetries((count) => count + 1), []);
  if (props.book.format !== 'pdf') return null;
  return <PdfReaderView key={`${props.book.id}:${retries}`} {...props} onRetry={onRetry} />;
}
