// The PDF reader: one page at a time or all pages in a column, with paging,
// zoom, jumps to excerpts, the marks of the book's excerpts, and the reading
// position. A page of the continuous list is this reader in page mode.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactElement } from 'react';
import { useLatest } from '../../core/useLatest';
import type { PDFDocumentProxy } from 'pdfjs-dist';
import { translate, useLanguage } from '../../l10n';
import { acceptsReaderKey } from '../common/readerKeys';
import { PageInput } from '../common/PageInput';
import { ToolbarButton } from '../common/ToolbarButton';
import { createPerfTracer } from '../common/perfTracer';
import { ReaderLoading } from '../common/ReaderLoading';
import { ReaderMessage } from '../common/ReaderMessage';
import type { ReaderProps } from '../common/readerTypes';
import { createWheelPager } from '../common/wheelPager';
import { zoomByWheel } from '../common/wheelZoom';
import { ZoomInput } from '../common/ZoomInput';
import { ContinuousPages } from './ContinuousPages';
import type { Size } from '../../documents/drawPdfPage';
import { PdfPage, StoppedPageBox } from './PdfPage';
import { PdfPageReader } from './PdfPageReader';
import { positionOf, startPage } from './readingPlace';
import { StoppedPagesContext, type StoppedPages } from './stoppedPages';
import { usePdfDocument } from './usePdfDocument';
import { useViewSize } from './useViewSize';
import { clampZoom, zoomBounds, zoomIn, zoomOut } from './zoomSteps';
import '../common/reader.css';
import './pdfViewerLayer.css';
import './pdfReader.css';

export interface PdfPageModeProps {
  sharedDocument?: PDFDocumentProxy;
  fixedPage?: number;
  zoomOverride?: number;
  onZoom?: (zoom: number) => void;
  onPageSize?: (size: Size) => void;
  scrollTick?: number;
}

export type PdfReaderViewProps = ReaderProps & PdfPageModeProps;

export function PdfReaderView(props: PdfReaderViewProps): ReactElement {
  const { sharedDocument, fixedPage } = props;
  if (sharedDocument && fixedPage !== undefined) {
    return (
      <PdfPageReader
        {...props}
        sharedDocument={sharedDocument}
        fixedPage={fixedPage}
        zoomOverride={props.zoomOverride ?? 1}
        onZoom={props.onZoom ?? (() => undefined)}
        onPageSize={props.onPageSize ?? (() => undefined)}
        scrollTick={props.scrollTick ?? 0}
      />
    );
  }
  return <PdfDocumentReader {...props} />;
}

// A slot of the list, brought to the top with a little room above it.
const slotTopMargin = 16;

function scrollSlotIntoView(scroll: HTMLElement, page: number): void {
  const slot = scroll.querySelector(`[data-pdf-page-number="${page}"]`);
  if (!slot) return;
  scroll.scrollTop += slot.getBoundingClientRect().top - scroll.getBoundingClientRect().top - slotTopMargin;
}

/** Puts the jump's spot a quarter of the view in from the top-left corner. */
function scrollToSpot(scroll: HTMLElement, page: HTMLElement, spot: { x: number; y: number }): void {
  const box = scroll.getBoundingClientRect();
  const pageBox = page.getBoundingClientRect();
  const x = pageBox.left - box.left - scroll.clientLeft + scroll.scrollLeft + spot.x * pageBox.width;
  const y = pageBox.top - box.top - scroll.clientTop + scroll.scrollTop + spot.y * pageBox.height;
  scroll.scrollLeft = Math.max(0, x - scroll.clientWidth / 4);
  scroll.scrollTop = Math.max(0, y - scroll.clientHeight / 4);
}

function scrollToStart(scroll: HTMLElement): void {
  scroll.scrollLeft = 0;
  scroll.scrollTop = 0;
}

function clearTextSelection(): void {
  window.getSelection()?.removeAllRanges();
}

function PdfDocumentReader(props: ReaderProps): ReactElement {
  useLanguage();
  const { book, jump } = props;
  const { document, pages, error, setError } = usePdfDocument(book, props.source, true);
  const [stopped, setStopped] = useState<ReadonlySet<number>>(() => new Set());
  // Pages the reader asked for again since they were stopped.
  const asked = useRef(new Set<number>());
  const stoppedPages = useMemo<StoppedPages>(
    () => ({
      has: (page) => stopped.has(page),
      asked: (page) => asked.current.has(page),
      stopped: (page) => {
        asked.current.delete(page);
        // The backstop ended the document's worker, and the document opens again in a fresh one.
        setStopped((pages) => new Set(pages).add(page));
      },
      drawAgain: (page) => {
        asked.current.add(page);
        setStopped((pages) => new Set([...pages].filter((each) => each !== page)));
      },
    }),
    [stopped],
  );
  const [page, setPage] = useState(() => startPage(book.position));
  const [zoom, setZoomValue] = useState(1);
  // Another zoom draws every page afresh, the stopped ones too.
  useEffect(() => setStopped((pages) => (pages.size > 0 ? new Set() : pages)), [zoom]);
  const [continuous, setContinuous] = useState(false);
  const [firstPageShown, setFirstPageShown] = useState(false);
  const [scroll, setScroll] = useState<HTMLDivElement | null>(null);
  // Read by the jumps, which must not run again just because the element arrived.
  const scrollElement = useRef<HTMLDivElement | null>(null);
  const attachScroll = useCallback((element: HTMLDivElement | null) => {
    scrollElement.current = element;
    setScroll(element);
  }, []);
  const view = useViewSize(scroll);
  // Kept while the document opens again after its backstop stopped a page: the reader pages on meanwhile.
  const pageCount = pages;
  const pinching = useRef(false);
  const pager = useMemo(() => createWheelPager(true), []);
  const mark = useMemo(() => createPerfTracer('pdf', props.openedAt), [props.openedAt]);

  useEffect(() => {
    if (document) mark('document-opened', { pages: document.numPages });
  }, [document, mark]);

  // Input can come faster than the view renders (a pinch sends many wheel
  // turns a frame): each step starts from the last one, not the last render.
  const zoomNow = useRef(1);
  const pageNow = useRef(page);
  const setZoom = useCallback((value: number) => {
    zoomNow.current = clampZoom(value);
    setZoomValue(zoomNow.current);
  }, []);
  const showPage = (target: number) => {
    pageNow.current = target;
    setPage(target);
  };

  const report = (target: number) => {
    const { position, progress } = positionOf(target, pageCount);
    props.onPosition(position, progress);
  };

  const goToPage = (target: number) => {
    if (target < 1 || target > pageCount) return;
    showPage(target);
    report(target);
    if (!scroll) return;
    if (continuous) scrollSlotIntoView(scroll, target);
    else scrollToStart(scroll);
  };

  // Listeners and late callbacks act on the values of the latest render.
  const latest = useLatest({ continuous, goToPage, props });
  // The page field keeps one handler, so that a map edit leaves the field as it is.
  const goToPageLatest = useCallback((target: number) => latest.current.goToPage(target), [latest]);

  useEffect(() => {
    if (!jump || jump.locator.kind !== 'pdf') return;
    const target = jump.locator.page;
    pageNow.current = target;
    setPage(target);
    const element = scrollElement.current;
    if (continuous && element) scrollSlotIntoView(element, target);
    const { position, progress } = positionOf(target, document?.numPages ?? 0);
    latest.current.props.onPosition(position, progress);
    // Also after a mode switch, which shows the jump's page again.
  }, [jump, document, continuous]);

  const onRendered = useCallback(
    (rendered: number, _size: Size, element: HTMLElement) => {
      mark('page-rendered', { page: rendered });
      setFirstPageShown(true);
      const current = latest.current.props.jump;
      if (!scroll || current?.locator.kind !== 'pdf' || current.locator.page !== rendered) return;
      const first = current.locator.rects[0];
      scrollToSpot(scroll, element, first ? { x: first.x, y: first.y } : { x: 0, y: 0 });
    },
    [scroll, mark],
  );

  useEffect(() => {
    const element = scrollElement.current;
    if (!continuous && element) scrollToStart(element);
  }, [continuous]);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!acceptsReaderKey(event)) return;
      const now = latest.current;
      if (event.key === 'ArrowLeft') now.goToPage(pageNow.current - 1);
      else if (event.key === 'ArrowRight') now.goToPage(pageNow.current + 1);
      else if (event.key === '+' || event.key === '=') setZoom(zoomIn(zoomNow.current));
      else if (event.key === '-') setZoom(zoomOut(zoomNow.current));
      else if (event.key === 'Escape') {
        clearTextSelection();
        return;
      } else return;
      event.preventDefault();
    };
    window.document.addEventListener('keydown', onKeyDown);
    return () => window.document.removeEventListener('keydown', onKeyDown);
  }, [setZoom]);

  useEffect(() => {
    if (!scroll) return;
    const onWheel = (event: WheelEvent) => {
      const now = latest.current;
      if (event.ctrlKey) {
        event.preventDefault();
        setZoom(zoomByWheel(zoomNow.current, event.deltaY, zoomBounds.min, zoomBounds.max));
        return;
      }
      if (now.continuous) return;
      const vertical = Math.abs(event.deltaY) >= Math.abs(event.deltaX);
      const canScrollDown = scroll.scrollTop < scroll.scrollHeight - scroll.clientHeight - 1;
      const canScrollUp = scroll.scrollTop > 1;
      if (
        vertical &&
        scroll.scrollHeight > scroll.clientHeight + 1 &&
        (event.deltaY > 0 ? canScrollDown : canScrollUp)
      ) {
        return;
      }
      const canScrollRight = scroll.scrollLeft < scroll.scrollWidth - scroll.clientWidth - 1;
      const canScrollLeft = scroll.scrollLeft > 1;
      if (
        zoomNow.current > 1.05 &&
        scroll.scrollWidth > scroll.clientWidth + 1 &&
        (event.deltaX > 0 ? canScrollRight : canScrollLeft)
      ) {
        return;
      }
      const paging = pager(event, performance.now());
      if (paging.handled) event.preventDefault();
      if (paging.page !== 0) now.goToPage(pageNow.current + paging.page);
    };
    let gestureStart = 1;
    const onGestureStart = (event: Event) => {
      if (pinching.current) return;
      event.preventDefault();
      gestureStart = zoomNow.current;
    };
    const onGestureChange = (event: Event) => {
      if (pinching.current) return;
      event.preventDefault();
      const scale = (event as Event & { scale?: number }).scale ?? 1;
      setZoom(gestureStart * scale);
    };
    // More than one finger on the pages is the reader's pinch, never the page's own zoom.
    const onTouchMove = (event: TouchEvent) => {
      if (event.touches.length > 1) event.preventDefault();
    };
    scroll.addEventListener('wheel', onWheel, { passive: false });
    scroll.addEventListener('gesturestart', onGestureStart);
    scroll.addEventListener('gesturechange', onGestureChange);
    scroll.addEventListener('touchmove', onTouchMove, { passive: false });
    return () => {
      scroll.removeEventListener('wheel', onWheel);
      scroll.removeEventListener('gesturestart', onGestureStart);
      scroll.removeEventListener('gesturechange', onGestureChange);
      scroll.removeEventListener('touchmove', onTouchMove);
    };
  }, [scroll, pager, setZoom]);

  const renderPage = (pageNumber: number, onPageSize: (size: Size) => void, tick: number) =>
    document && (
      <PdfReaderView
        {...props}
        onPosition={() => undefined}
        sharedDocument={document}
        fixedPage={pageNumber}
        zoomOverride={zoom}
        onZoom={setZoom}
        onPageSize={onPageSize}
        scrollTick={tick}
      />
    );

  const onVisiblePage = (visible: number) => {
    showPage(visible);
    report(visible);
  };

  const modeLabel = translate(continuous ? 'reader.verticalScroll' : 'reader.horizontalPaging');
  let scrollClass = 'pdf-scroll';
  if (continuous) scrollClass += ' is-continuous';
  if (zoom > 1) scrollClass += ' is-zoomed';

  return (
    <StoppedPagesContext.Provider value={stoppedPages}>
      <div className="reader-shell">
        <div className="reader-toolbar">
          <div className="reader-toolbar-group">
            <ToolbarButton labelKey="app.c9b9ae7a6144" disabled={page <= 1} onClick={() => goToPage(page - 1)}>
              ‹
            </ToolbarButton>
            <span className="page-count">
              {document ? (
                <>
                  <PageInput value={page} total={pageCount} onChange={goToPageLatest} />
                  {` / ${pageCount}`}
                </>
              ) : (
                `${page} / …`
              )}
            </span>
            <ToolbarButton
              labelKey="app.8a8542f69648"
              disabled={page >= pageCount}
              onClick={() => goToPage(page + 1)}
            >
              ›
            </ToolbarButton>
          </div>
          <div className="reader-toolbar-group">
            <button
              type="button"
              className={continuous ? 'reader-region-button is-active' : 'reader-region-button'}
              aria-label={modeLabel}
              title={modeLabel}
              aria-pressed={continuous}
              onClick={() => setContinuous((value) => !value)}
            >
              <span className="reader-mode-label">{modeLabel}</span>
            </button>
            <ToolbarButton
              labelKey="app.290f68030501"
              disabled={zoom <= zoomBounds.min}
              onClick={() => setZoom(zoomOut(zoom))}
            >
              −
            </ToolbarButton>
            <ZoomInput value={zoom} onChange={setZoom} min={zoomBounds.min} max={zoomBounds.max} />
            <ToolbarButton
              labelKey="app.80f8fbcfa011"
              disabled={zoom >= zoomBounds.max}
              onClick={() => setZoom(zoomIn(zoom))}
            >
              +
            </ToolbarButton>
          </div>
        </div>
        {error ? (
          <ReaderMessage text={error} onRetry={props.onRetry} />
        ) : (
          <div ref={attachScroll} className={scrollClass} tabIndex={-1}>
            {!firstPageShown && !(document && continuous) && <ReaderLoading />}
            {!document && pageCount > 0 && stopped.has(page) && <StoppedPageBox page={page} />}
            {document && continuous && scroll && (
              <ContinuousPages
                document={document}
                scroll={scroll}
                width={view.width}
                zoom={zoom}
                initialPage={page}
                onVisiblePage={onVisiblePage}
                renderPage={renderPage}
              />
            )}
            {document && !continuous && (
              <PdfPage
                document={document}
                pageNumber={page}
                view={view}
                zoom={zoom}
                fitHeight
                nodes={props.nodes}
                jump={jump}
                onRendered={onRendered}
                onFailed={() => setError(translate('app.0633eca5939f'))}
                onZoom={setZoom}
                pinching={pinching}
                excerpts={props}
                onSwipe={(step) => goToPage(page + step)}
              />
            )}
          </div>
        )}
      </div>
    </StoppedPagesContext.Provider>
  );
}
