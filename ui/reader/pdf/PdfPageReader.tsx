// A page of the continuous list: the reader in page mode, showing one page
// of the list's document at the list's width and zoom.
import { useRef, useState, type ReactElement } from 'react';
import { useLatest } from '../../core/useLatest';
import type { PDFDocumentProxy } from 'pdfjs-dist';
import { translate, useLanguage } from '../../l10n';
import { ReaderMessage } from '../common/ReaderMessage';
import type { ReaderProps } from '../common/readerTypes';
import type { Size } from '../../documents/drawPdfPage';
import { PdfPage } from './PdfPage';
import { useViewSize } from './useViewSize';

export interface PdfPageReaderProps extends ReaderProps {
  sharedDocument: PDFDocumentProxy;
  fixedPage: number;
  zoomOverride: number;
  onZoom: (zoom: number) => void;
  onPageSize: (size: Size) => void;
  /** Grows with every scroll frame of the list. */
  scrollTick: number;
}

export function PdfPageReader(props: PdfPageReaderProps): ReactElement {
  useLanguage();
  const { fixedPage } = props;
  const [scroll, setScroll] = useState<HTMLDivElement | null>(null);
  const view = useViewSize(scroll);
  const [error, setError] = useState('');
  const pinching = useRef(false);
  const latest = useLatest(props);

  const jump = props.jump?.locator.kind === 'pdf' && props.jump.locator.page === fixedPage ? props.jump : null;
  return (
    <div className="reader-shell pdf-page-reader">
      {error ? (
        <ReaderMessage text={error} onRetry={props.onRetry} />
      ) : (
        <div ref={setScroll} className="pdf-scroll">
          <PdfPage
            document={props.sharedDocument}
            pageNumber={fixedPage}
            view={view}
            zoom={props.zoomOverride}
            fitHeight={false}
            nodes={props.nodes}
            jump={jump}
            onRendered={(_page, size) => latest.current.onPageSize(size)}
            onFailed={() => setError(translate('app.0633eca5939f'))}
            onZoom={props.onZoom}
            pinching={pinching}
            excerpts={props}
          />
        </div>
      )}
    </div>
  );
}
