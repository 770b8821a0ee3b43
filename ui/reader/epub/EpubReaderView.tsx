// The EPUB reader: one page at a time, with marks of the map's excerpts,
// text size, jumps, the reading position, and the input overlay through
// which text and regions become excerpts.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactElement } from 'react';
import { useLatest } from '../../core/useLatest';
import { translate, useLanguage } from '../../l10n';
import type { PaletteKey } from '../../excerpts/palette';
import type { EpubLocator } from '../../store/types';
import { ExcerptOverlays } from '../common/ExcerptOverlays';
import { createPerfTracer } from '../common/perfTracer';
import { acceptsReaderKey } from '../common/readerKeys';
import { ReaderLoading } from '../common/ReaderLoading';
import { ReaderMessage } from '../common/ReaderMessage';
import type { ReaderProps, SelectionAnchor } from '../common/readerTypes';
import { RegionBox } from '../common/RegionBox';
import { regionAnchor } from '../common/regionSpan';
import { ToolbarButton } from '../common/ToolbarButton';
import { useExcerptLayer } from '../common/useExcerptLayer';
import { captureEpubRegion } from './captureEpubRegion';
import { ScreenshotTimeoutError } from './captureRace';
import { isExternalHref, linkAt, linkHref } from './epubDocument';
import type { EpubContents, EpubLocation } from '../../documents/openEpub';
import { wholeBytesOf } from '../../documents/readingSource';
import { currentFrame, overlayPlacement } from './epubFrame';
import { existingExcerptFor, layoutMatches, quoteText, type EpubLayout } from './epubHits';
import { drawMarks } from './epubMarks';
import { EpubInputOverlay, type OverlayActions } from './EpubInputOverlay';
import { clampTextSize, createTextSizer, layOutAtSize, textSizeBounds, type TextSizer } from './textSize';
import { showPlace, useEpubRendition, type RenditionEvents } from './useEpubRendition';
import '../common/reader.css';
import './epubReader.css';

// An EPUB is never read in ranges: a source without its bytes fails to open as a damaged book does.
const noBytes = new ArrayBuffer(0);

type LinkHint = 'external' | 'missing';
const hintKeys: Record<LinkHint, string> = { external: 'app.38d9f0f2a382', missing: 'reader.linkNotInBook' };

function lastBox(range: Range): DOMRect | null {
  const boxes = Array.from(range.getClientRects()).filter((box) => box.width > 0 && box.height > 0);
  return boxes[boxes.length - 1] ?? null;
}

function frameOffset(document: Document | null): { left: number; top: number } {
  const frame = document?.defaultView?.frameElement;
  if (!frame) return { left: 0, top: 0 };
  const box = frame.getBoundingClientRect();
  return { left: box.left, top: box.top };
}

export function anchorOfBox(box: DOMRect, offset: { left: number; top: number }): SelectionAnchor {
  return { x: offset.left + box.left + box.width / 2, y: offset.top + box.top, bottom: offset.top + box.bottom };
}

export function EpubReaderView(props: ReaderProps): ReactElement {
  useLanguage();
  const { book, nodes, jump } = props;
  const epubBytes = wholeBytesOf(props.source) ?? noBytes;
  const shell = useRef<HTMLDivElement>(null);
  const stage = useRef<HTMLDivElement>(null);
  const [textSize, setTextSize] = useState(100);
  // The size the page is laid out and placed at; the stage is busy until it reaches textSize.
  const [settledSize, setSettledSize] = useState(100);
  const [error, setError] = useState('');
  // A failed capture that another try can mend: gone with the next region, capture or page.
  const [captureError, setCaptureError] = useState('');
  // Why a link pressed on the page went nowhere: it leaves the book, or leads to nothing the book holds.
  const [hint, setHint] = useState<LinkHint | null>(null);
  const [firstPageShown, setFirstPageShown] = useState(false);
  // Anchors here are points on the screen already: a new page closes what they anchor.
  const layer = useExcerptLayer<SelectionAnchor>();
  const shown = layer.actions;
  const [capturing, setCapturing] = useState(false);
  const [shownJump, setShownJump] = useState<EpubLocator | null>(null);
  const [, setLayoutTick] = useState(0);
  const lastReported = useRef('');
  const shownStart = useRef('');
  const capture = useRef<AbortController | null>(null);
  const mark = useMemo(() => createPerfTracer('reader', props.openedAt), [props.openedAt]);

  const relayout = useCallback(() => setLayoutTick((tick) => tick + 1), []);

  const latest = useLatest({ props, textSize, capturing, note: layer.note });

  const fail = useCallback((key: string) => setError(translate(key)), []);

  // Selections from the engine, the poll and releases: a new excerpt, or the one it repeats.
  const reportSelection = useCallback(
    (range: Range, cfi: string, checkLast: boolean) => {
      const text = quoteText(range.toString());
      const box = lastBox(range);
      if (!text || !box) return;
      if (checkLast && cfi === lastReported.current) return;
      lastReported.current = cfi;
      const anchor = anchorOfBox(box, frameOffset(range.startContainer.ownerDocument));
      const existing = existingExcerptFor(latest.current.props.nodes, cfi, text);
      if (existing) shown.showExcerpt(existing.id, anchor);
      else shown.showSelection(text, { kind: 'epub', cfi }, anchor);
    },
    [shown],
  );

  const events = useRef<RenditionEvents>(null as unknown as RenditionEvents);
  const opened = useRef<ReturnType<typeof useEpubRendition>['opened']['current']>(null);
  const sizer = useRef<TextSizer | null>(null);
  const showHint = useCallback(() => setHint('external'), []);

  /** Where in the book a link leads, or null when the book holds nothing there. */
  const linkTarget = useCallback((link: Element): string | null => {
    const instance = opened.current?.instance;
    if (!instance) return null;
    const base = link.ownerDocument.querySelector('base')?.getAttribute('href') ?? '/';
    try {
      const url = new URL(linkHref(link), new URL(base, 'http://book.invalid/'));
      const target = instance.path.relative(url.pathname + url.hash);
      return instance.spine.get(target) ? target : null;
    } catch {
      return null;
    }
  }, []);

  const followInternalLink = useCallback(
    (link: Element) => {
      const rendition = opened.current?.rendition;
      if (!rendition) return;
      const target = linkTarget(link);
      // A link made for another copy of the text (a web page beside the book) goes nowhere here, and says so.
      if (target === null) setHint('missing');
      else void rendition.display(target).catch(() => undefined);
    },
    [linkTarget],
  );

  const handleKey = useCallback(
    (event: KeyboardEvent) => {
      if (!acceptsReaderKey(event)) return;
      const now = latest.current;
      if (now.note || now.capturing) return;
      const rendition = opened.current?.rendition;
      if (event.key === 'ArrowRight') void rendition?.next();
      else if (event.key === 'ArrowLeft') void rendition?.prev();
      else if (event.key === '+' || event.key === '=') setTextSize((size) => clampTextSize(size + 10));
      else if (event.key === '-') setTextSize((size) => clampTextSize(size - 10));
      else if (event.key === 'Escape') {
        shown.closeToolbars();
        return;
      } else return;
      event.preventDefault();
    },
    [shown],
  );

  events.current = {
    onError: fail,
    onFirstPage: () => setFirstPageShown(true),
    onPosition: (position, progress) => latest.current.props.onPosition(position, progress),
    onSelected: (cfi, contents) => {
      try {
        const range = opened.current?.rendition.getRange(cfi);
        if (range) reportSelection(range, cfi, true);
      } catch {
        // A selection the engine cannot place is not reported.
      }
      void contents;
    },
    onRelocated: (location: EpubLocation) => {
      const start = location?.start?.cfi ?? '';
      if (start) sizer.current?.relocated(start);
      // The engine reports the same place again after a layout pass (a capture's
      // temporary styles cause one): only a new place closes what was open on the page.
      if (start && start === shownStart.current) {
        relayout();
        return;
      }
      shownStart.current = start;
      if (start) {
        mark('page-shown');
        setFirstPageShown(true);
      }
      shown.closeToolbars();
      shown.setRegion(null);
      shown.setDragging(false);
      setCaptureError('');
      relayout();
    },
    onContents: (contents: EpubContents) => {
      const document = contents.document;
      document.addEventListener(
        'click',
        (event) => {
          const link = linkAt(event.target);
          if (!link) return;
          if (isExternalHref(linkHref(link))) {
            event.preventDefault();
            event.stopImmediatePropagation();
            showHint();
          } else if (link.localName === 'area' || linkTarget(link) === null) {
            // The engine follows only `a` links, and says nothing of one that
            // leads nowhere; an image map's would load the address in the frame.
            event.preventDefault();
            event.stopImmediatePropagation();
            followInternalLink(link);
          }
        },
        true,
      );
      document.addEventListener('keydown', handleKey);
      const released = () => {
        setTimeout(() => {
          const chosen = document.getSelection();
          if (!chosen || chosen.isCollapsed || !chosen.rangeCount) return;
          const range = chosen.getRangeAt(0);
          try {
            reportSelection(range, contents.cfiFromRange(range), true);
          } catch {
            // No CFI for this selection.
          }
        }, 0);
      };
      document.addEventListener('mouseup', released);
      document.addEventListener('touchend', released);
    },
  };

  const rendered = useEpubRendition(book, epubBytes, stage, events);
  opened.current = rendered.opened.current;
  const generation = rendered.generation;

  useEffect(() => {
    if (generation) mark('rendition-created');
  }, [generation, mark]);

  // The app's document: a press outside the toolbars closes them; keys turn pages and size text.
  useEffect(() => {
    const onPress = (event: PointerEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (target?.closest('.selection-toolbar, .dictionary-panel')) return;
      shown.closePanels();
    };
    document.addEventListener('pointerdown', onPress);
    document.addEventListener('keydown', handleKey);
    return () => {
      document.removeEventListener('pointerdown', onPress);
      document.removeEventListener('keydown', handleKey);
    };
  }, [handleKey, shown]);

  // The selection poll: a selection made by any means is reported once.
  useEffect(() => {
    const timer = setInterval(() => {
      const rendition = rendered.opened.current?.rendition;
      if (!rendition) return;
      let any = false;
      for (const contents of rendition.getContents()) {
        const chosen = contents.window?.getSelection();
        if (!chosen || chosen.isCollapsed || !chosen.rangeCount) continue;
        any = true;
        const range = chosen.getRangeAt(0);
        try {
          reportSelection(range, contents.cfiFromRange(range), true);
        } catch {
          // No CFI for this selection.
        }
      }
      if (!any) lastReported.current = '';
    }, 180);
    return () => clearInterval(timer);
  }, [rendered.opened, reportSelection]);

  // Marks follow the map's excerpts, and are drawn again wherever a new text size moves their text.
  const marked = useRef<string[]>([]);
  const redrawMarks = useCallback(() => {
    const rendition = rendered.opened.current?.rendition;
    if (!rendition) return;
    marked.current = drawMarks(rendition, latest.current.props.nodes, marked.current, (node) => {
      try {
        if (node.locator?.kind !== 'epub') return;
        const range = rendition.getRange(node.locator.cfi);
        const box = range && Array.from(range.getClientRects()).find((item) => item.width > 0 && item.height > 0);
        if (!range || !box) return;
        const offset = frameOffset(range.startContainer.ownerDocument);
        shown.showExcerpt(node.id, { x: offset.left + box.left + box.width / 2, y: offset.top + box.top, bottom: offset.top + box.bottom });
      } catch {
        // A mark that cannot be placed is not opened.
      }
    });
  }, [rendered.opened, shown]);

  useEffect(() => {
    redrawMarks();
  }, [nodes, generation, redrawMarks]);

  // One sizer per rendition: it starts at the size the view has and keeps the shown place through changes.
  useEffect(() => {
    const rendition = rendered.opened.current?.rendition;
    if (!rendition) return;
    let alive = true;
    const initial = latest.current.textSize;
    rendition.themes.fontSize(`${initial}%`);
    const sizing = createTextSizer(initial, {
      shownPlace: () => rendition.location?.start?.cfi ?? null,
      layOut: async (size) => {
        await layOutAtSize(rendition, size);
        if (alive) redrawMarks();
      },
      show: (place) => showPlace(rendition, place, () => alive),
      settled: (size) => {
        if (!alive) return;
        setSettledSize(size);
        relayout();
      },
    });
    sizer.current = sizing;
    setSettledSize(initial);
    return () => {
      alive = false;
      sizing.stop();
      sizer.current = null;
    };
  }, [generation, rendered.opened, redrawMarks, relayout]);

  useEffect(() => {
    sizer.current?.request(textSize);
  }, [textSize, generation]);

  // Jumps from the map.
  useEffect(() => {
    if (!jump || jump.locator.kind !== 'epub') return;
    const locator = jump.locator;
    setShownJump(locator);
    const rendition = rendered.opened.current?.rendition;
    void rendition?.display(locator.cfi).catch(() => undefined);
  }, [jump, generation, rendered.opened]);

  // Re-place the overlays whenever the window or the stage changes size.
  useEffect(() => {
    const element = stage.current;
    if (!element) return;
    const observer = new ResizeObserver(relayout);
    observer.observe(element);
    window.addEventListener('resize', relayout);
    return () => {
      observer.disconnect();
      window.removeEventListener('resize', relayout);
    };
  }, [relayout]);

  useEffect(
    () => () => {
      capture.current?.abort();
      capture.current = null;
    },
    [],
  );

  const frame = currentFrame(stage.current);
  const placement = frame && shell.current && stage.current ? overlayPlacement(shell.current, stage.current, frame) : null;
  const frameBox = frame?.getBoundingClientRect();
  const currentLayout: EpubLayout | null =
    frameBox && frameBox.width > 0 ? { width: frameBox.width, height: frameBox.height, fontSize: textSize } : null;
  const startCfi = () => rendered.opened.current?.rendition.location?.start?.cfi ?? null;

  const turn = (step: -1 | 1) => {
    const rendition = rendered.opened.current?.rendition;
    void (step < 0 ? rendition?.prev() : rendition?.next());
  };

  const startCapture = async (color: PaletteKey) => {
    const rect = shown.region();
    if (!rect || latest.current.capturing) return;
    const target = currentFrame(stage.current);
    const cfi = startCfi();
    if (!target || !target.contentDocument?.body || !cfi) {
      setCaptureError(translate('app.bdd53d5133ab'));
      return;
    }
    setCaptureError('');
    const controller = new AbortController();
    capture.current = controller;
    setCapturing(true);
    const fontSize = latest.current.textSize;
    try {
      const result = await captureEpubRegion(target, rect, controller.signal);
      if (controller.signal.aborted) return;
      latest.current.props.onQuote({
        quote: '',
        image: result.image,
        title: translate('app.c2d24102c69e'),
        locator: {
          kind: 'epub',
          cfi,
          rect: { ...rect },
          layout: { width: result.layout.width, height: result.layout.height, fontSize },
        },
        color,
      });
      shown.setRegion(null);
    } catch (failure) {
      if (controller.signal.aborted) return;
      // A time-out says to reopen the book, so it stays until the reader is rebuilt.
      if (failure instanceof ScreenshotTimeoutError) setError(translate('app.a1f1edd679ae'));
      else setCaptureError(translate('app.bc6e21245fc0'));
    } finally {
      if (!controller.signal.aborted) {
        capture.current = null;
        setCapturing(false);
      }
    }
  };

  const overlayActions: OverlayActions = {
    stage,
    opened: rendered.opened,
    nodes,
    textSize,
    capturing,
    region: layer.region,
    setRegion: (value) => {
      shown.setRegion(value);
      if (value) setCaptureError('');
    },
    setDragging: shown.setDragging,
    showExcerpt: shown.showExcerpt,
    closeAll: () => {
      shown.closePanels();
      shown.setRegion(null);
    },
    showHint,
    followLink: followInternalLink,
    startCfi,
    reportSelection,
    turn,
    setTextSize: (size) => setTextSize(clampTextSize(size)),
  };

  const jumpMatches = shownJump?.rect ? layoutMatches(shownJump, currentLayout) : false;

  return (
    <div ref={shell} className="reader-shell epub-reader">
      <div className="reader-toolbar">
        <div className="reader-toolbar-group">
          <ToolbarButton labelKey="app.c9b9ae7a6144" disabled={capturing} onClick={() => turn(-1)}>
            ‹
          </ToolbarButton>
          <ToolbarButton labelKey="app.8a8542f69648" disabled={capturing} onClick={() => turn(1)}>
            ›
          </ToolbarButton>
        </div>
        <div className="reader-toolbar-group">
          <ToolbarButton
            labelKey="app.a6e47d2e82de"
            disabled={capturing || textSize <= textSizeBounds.min}
            onClick={() => setTextSize((size) => clampTextSize(size - 10))}
          >
            {translate('app.8de4e50caae4')}
          </ToolbarButton>
          <ToolbarButton
            labelKey="app.a4a6ebeabe26"
            disabled={capturing || textSize >= textSizeBounds.max}
            onClick={() => setTextSize((size) => clampTextSize(size + 10))}
          >
            {translate('app.aee8736c2b78')}
          </ToolbarButton>
        </div>
      </div>
      {hint && (
        <div className="reader-hint" role="status">
          <span>{translate(hintKeys[hint])}</span>
          <button type="button" onClick={() => setHint(null)}>
            {translate('app.de32e20193ad')}
          </button>
        </div>
      )}
      {error && <ReaderMessage text={error} onRetry={props.onRetry} />}
      {!error && !firstPageShown && <ReaderLoading />}
      {captureError && !error && (
        <div className="reader-message reader-capture-error" role="alert">
          <p>{captureError}</p>
        </div>
      )}
      <div ref={stage} className="epub-stage" aria-busy={settledSize !== textSize || undefined} />
      {shownJump?.rect &&
        (jumpMatches && placement ? (
          <div className="epub-region-highlight" style={placement}>
            <RegionBox rect={shownJump.rect} />
          </div>
        ) : (
          <div className="reader-capture-status reader-source-status" role="status">
            {translate('app.3119d62267dd')}
          </div>
        ))}
      {placement && <EpubInputOverlay placement={placement} actions={overlayActions} />}
      {capturing && (
        <div className="reader-capture-status" role="status">
          {translate('app.b5e084a855b7')}
        </div>
      )}
      <ExcerptOverlays
        layer={layer}
        nodes={nodes}
        callbacks={props}
        place={(anchor) => anchor}
        placeRegion={(rect) => (frameBox ? regionAnchor(rect, frameBox) : null)}
        onCapture={(color) => void startCapture(color)}
        capturing={capturing}
      />
    </div>
  );
}
