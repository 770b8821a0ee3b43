// The reader panel's content: the reader of the open book's kind, rebuilt
// whole when the reader asks to reopen the book.
import { Suspense, useCallback, useState, type ReactElement } from 'react';
import { ReaderLoading } from './common/ReaderLoading';
import type { ReaderViewProps } from './common/readerTypes';
import { readerChunks } from './readerChunks';

export type { ReaderViewProps } from './common/readerTypes';

export function ReaderView(props: ReaderViewProps): ReactElement | null {
  const [retries, setRetries] = useState(0);
  const onRetry = useCallback(() => setRetries((count) => count + 1), []);
  const key = `${props.book.id}:${retries}`;
  const Reader = props.book.format !== 'pdf' ? readerChunks.epub : readerChunks.pdf;
  return (
    <Suspense fallback={<ReaderLoading />}>
      <Reader key={key} {...props} onRetry={onRetry} />
    </Suspense>
  );
}
