// One page of a PDF: its canvas, the marks of its excerpts and its text
// layer, drawn again whenever the page, the room it has or the zoom change.
import { useContext, useEffect, useMemo, useRef, useState, type MutableRefObject, type ReactElement } from 'react';
import { useLatest } from '../../core/useLatest';
import { flushSync } from 'react-dom';
import type { PDFDocumentProxy } from 'pdfjs-dist';
import type { ReaderJump } from '../../excerpts/excerptTypes';
import type { MapNode } from '../../store/types';
import type { ExcerptCallbacks } from '../common/readerTypes';
import { RegionBox } from '../common/RegionBox';
import {
  createRenderScope,
  clearShownPage,
  discardDrawnPage,
  drawPage,
  isCancelledRender,
  pageSizeAt,
  PageStopped,
  releasePage,
  showDrawnPage,
  type Size,
} from '../../documents/drawPdfPage';
import { translate } from '../../l10n';
import { DrawQueueContext } from './drawQueue';
import { StoppedPagesContext } from './stoppedPages';
import { PageMarkList } from './PageMarkList';
import { pageMarks, type PageMark } from './pageMarks';
import { usePageExcerpts } from './usePageExcerpts';
import { useTouchPinch } from './useTouchPinch';

export interface PdfPageProps {
  document: PDFDocumentProxy;
  pageNumber: number;
  view: Size;
  zoom: number;
  /** False for a page of the continuous list, which fits the width only. */
  fitHeight: boolean;
  nodes: readonly MapNode[];
  jump: ReaderJump | null;
  /** After each finished drawing, once the page element has its new size. */
  onRendered: (page: number, size: Size, element: HTMLElement) => void;
  onFailed: () => void;
  onZoom: (zoom: number) => void;
  /** A pinch ends whatever the reader was doing on the page. */
  onPinchStart?: () => void;
  pinching: MutableRefObject<boolean>;
  /** Where the page's new excerpts and the edits of its existing ones go. */
  excerpts: ExcerptCallbacks;
  /** Turns the page after a swipe; a page of the continuous list has none. */
  onSwipe?: (step: 1 | -1) => void;
}

interface Rendered {
  page: number;
  size: Size;
  /** Counts finished drawings, so that the same page drawn again is reported again. */
  count: number;
}

const noMarks: readonly PageMark[] = [];

// A drawing still under way after this long says so on its page.
const stillDrawingAfterMs = 2000;

function StoppedNote({ page }: { page: number }): ReactElement {
  const stoppedPages = useContext(StoppedPagesContext);
  return (
    <div className="pdf-page-undrawn">
      <p>{translate('reader.pageNotDrawn')}</p>
      <button type="button" className="text-button" onClick={() => stoppedPages.drawAgain(page)}>
        {translate('reader.drawPageAgain')}
      </button>
    </div>
  );
}

/** A stopped page while its document opens again: shown as stopped at once, at no size yet. */
export function StoppedPageBox({ page }: { page: number }): ReactElement {
  return (
    <div className="pdf-page is-undrawn">
      <StoppedNote page={page} />
    </div>
  );
}

export function PdfPage(props: PdfPageProps): ReactElement {
  const { document, pageNumber, view, zoom, fitHeight } = props;
  const [element, setElement] = useState<HTMLDivElement | null>(null);
  // The shown canvas is the drawing's own, put in the holder when complete.
  const canvasHolder = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const textLayer = useRef<HTMLDivElement>(null);
  const [rendered, setRendered] = useState<Rendered | null>(null);
  const [size, setSize] = useState<Size | null>(null);
  const [renderedPage, setRenderedPage] = useState<number | null>(null);
  const latest = useLatest(props);

  // Only the single page fits its height; a page of the list ignores it.
  const viewHeight = fitHeight ? view.height : 0;
  // A page of the continuous list waits for its turn; the single page draws at once.
  const queue = useContext(DrawQueueContext);
  const stoppedPages = useContext(StoppedPagesContext);
  const undrawn = stoppedPages.has(pageNumber);
  const latestStopped = useLatest(stoppedPages);
  const [slow, setSlow] = useState(false);
  // The engine left a picture of the page out for its size: blank where it stands, unless said.
  const [pictureLeftOut, setPictureLeftOut] = useState(false);
  useEffect(() => {
    setRenderedPage(null);
    const layout = { view: { width: view.width, height: viewHeight }, zoom, fitHeight };
    if (undrawn) {
      // Not drawn again: its box only, so that the list keeps its place.
      let current = true;
      const holder = canvasHolder.current;
      if (holder) clearShownPage(holder);
      textLayer.current?.replaceChildren();
      setPictureLeftOut(false);
      pageSizeAt(document, pageNumber, layout).then(
        (pageSize) => {
          if (!current) return;
          setSize(pageSize);
          setRendered((previous) => ({ page: pageNumber, size: pageSize, count: (previous?.count ?? 0) + 1 }));
        },
        () => undefined,
      );
      return () => {
        current = false;
      };
    }
    let scope = createRenderScope();
    const draw = () => {
      scope.cancel();
      const current = createRenderScope();
      scope = current;
      // A page merely slow says that it is still drawing.
      const slowTimer = setTimeout(() => setSlow(true), stillDrawingAfterMs);
      current.track({ cancel: () => clearTimeout(slowTimer) });
      const readersWord = latestStopped.current.asked(pageNumber);
      const drawing = drawPage(document, pageNumber, layout, current, undefined, { readersWord });
      return drawing.finally(() => {
        clearTimeout(slowTimer);
        setSlow(false);
      }).then(
        (drawn) => {
          const holder = canvasHolder.current;
          if (!drawn) return;
          if (!current.isActive() || !holder || !textLayer.current) {
            discardDrawnPage(drawn);
            return;
          }
          showDrawnPage(drawn, holder, textLayer.current);
          canvas.current = drawn.canvas;
          // The page's box, its first marks and toolbars follow in the same
          // task as the new canvas and text: left to a later render, a frame
          // could show the new text over the old page box, and a pointer could
          // land on either.
          flushSync(() => {
            setSize(drawn.size);
            setPictureLeftOut(drawn.pictureLeftOut);
            setRenderedPage(pageNumber);
            setRendered((previous) => ({ page: pageNumber, size: drawn.size, count: (previous?.count ?? 0) + 1 }));
          });
        },
        (error: unknown) => {
          if (error instanceof PageStopped) {
            latestStopped.current.stopped(pageNumber);
            return;
          }
          if (!current.isActive() || isCancelledRender(error)) return;
          latest.current.onFailed();
        },
      );
    };
    if (!queue) {
      void draw();
      return () => scope.cancel();
    }
    const leave = queue.add({ page: pageNumber, start: draw, stop: () => scope.cancel() });
    return () => {
      leave();
      scope.cancel();
    };
  }, [document, pageNumber, view.width, viewHeight, zoom, fitHeight, queue, undrawn]);

  useEffect(() => {
    if (rendered && element) latest.current.onRendered(rendered.page, rendered.size, element);
  }, [rendered, element]);

  useEffect(() => {
    const holder = canvasHolder.current;
    const layer = textLayer.current;
    return () => {
      if (holder) clearShownPage(holder);
      // The page's elements outlive it while anything holds one of them; its spans need not.
      layer?.replaceChildren();
      canvas.current = null;
    };
  }, []);

  // The engine keeps what it parsed for a drawn page until told otherwise; a
  // page that leaves the view (or the continuous list's window) lets it go.
  useEffect(() => () => releasePage(document, pageNumber), [document, pageNumber]);

  useTouchPinch(element, {
    zoom,
    onZoom: props.onZoom,
    onStart: () => latest.current.onPinchStart?.(),
    running: props.pinching,
  });

  const excerpts = usePageExcerpts({
    ...props.excerpts,
    nodes: props.nodes,
    pageNumber,
    rendered: renderedPage === pageNumber,
    page: element,
    canvas,
    textLayer,
    pinching: props.pinching,
    onSwipe: props.onSwipe,
  });

  // Worked out again only when the page, the excerpts or the jump change, not
  // on every pointer move of a drawn region.
  const shown = renderedPage === pageNumber;
  const { nodes, jump } = props;
  const marks = useMemo(() => (shown ? pageMarks(nodes, pageNumber, jump) : noMarks), [shown, nodes, pageNumber, jump]);
  const region = excerpts.region;
  return (
    <>
      <div
        ref={setElement}
        className={undrawn ? 'pdf-page is-undrawn' : 'pdf-page'}
        style={size ? { width: size.width, height: size.height } : undefined}
        {...excerpts.pageProps}
      >
        <div ref={canvasHolder} className="pdf-canvas" />
        {undrawn && <StoppedNote page={pageNumber} />}
        {slow && !undrawn && <p className="pdf-page-drawing">{translate('reader.pageStillDrawing')}</p>}
        {pictureLeftOut && !slow && !undrawn && <p className="pdf-page-picture-left-out">{translate('reader.pagePictureTooLarge')}</p>}
        <div className="pdf-highlights" aria-hidden="true">
          <PageMarkList marks={marks} />
          {region && <RegionBox rect={region} />}
        </div>
        <div ref={textLayer} className="textLayer" />
      </div>
      {excerpts.overlays}
    </>
  );
}
