import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useRef, useState, type ReactElement } from 'react';
import { mapNode } from '../../excerpts/testing/nodes';
import { recordColorUse, shortcutColorsKey } from '../../excerpts/shortcutColors';
import type { MapNode } from '../../store/types';
import type { ExcerptCallbacks } from '../common/readerTypes';
import { usePageExcerpts } from './usePageExcerpts';

// jsdom lays nothing out: the page is 600 × 800 at the window's corner until
// a test draws it again elsewhere, each floating toolbar is 200 px wide, and
// every piece of selected text is one 60 × 10 line box at (60, 80).
const pageBox = { left: 0, top: 0, right: 600, bottom: 800, width: 600, height: 800, x: 0, y: 0 };
const toolbarBox = { left: 0, top: 0, right: 200, bottom: 40, width: 200, height: 40, x: 0, y: 0 };
const lineBox = { left: 60, top: 80, right: 120, bottom: 90, width: 60, height: 10, x: 60, y: 80 };
let drawnBox = pageBox;

type HarnessProps = ExcerptCallbacks & { nodes: MapNode[]; rendered: boolean };

function Page(props: HarnessProps): ReactElement {
  const canvas = useRef<HTMLCanvasElement>(null);
  const textLayer = useRef<HTMLDivElement>(null);
  const pinching = useRef(false);
  const [page, setPage] = useState<HTMLDivElement | null>(null);
  const excerpts = usePageExcerpts({ ...props, pageNumber: 7, page, canvas, textLayer, pinching });
  return (
    <>
      <div className="reader-toolbar">
        <button type="button">Zoom in</button>
      </div>
      <div className="pdf-scroll">
        <div ref={setPage} className="pdf-page" data-testid="page" {...excerpts.pageProps}>
          <canvas ref={canvas} width={1200} height={1600} />
          <div ref={textLayer} className="textLayer">
            <span>{'  two\n'}</span>
            <span>{'words  '}</span>
          </div>
        </div>
      </div>
      {excerpts.overlays}
    </>
  );
}

function renderPage(nodes: MapNode[] = []) {
  const props = {
    nodes,
    rendered: true,
    onQuote: vi.fn<ExcerptCallbacks['onQuote']>(),
    onUpdateNode: vi.fn<ExcerptCallbacks['onUpdateNode']>(),
    onUpdateNote: vi.fn<ExcerptCallbacks['onUpdateNote']>(),
    onNodeAction: vi.fn<ExcerptCallbacks['onNodeAction']>(),
  };
  const view = render(<Page {...props} />);
  /** The page drawn again: first under way, then shown in `box`. */
  const redraw = (box: typeof pageBox) => {
    view.rerender(<Page {...props} rendered={false} />);
    drawnBox = box;
    view.rerender(<Page {...props} rendered />);
  };
  return { ...props, redraw };
}

function selectBothSpans(): void {
  const spans = document.querySelectorAll('.textLayer span');
  const range = document.createRange();
  range.setStart(spans[0]!.firstChild!, 0);
  range.setEnd(spans[1]!.firstChild!, 7);
  window.getSelection()!.removeAllRanges();
  window.getSelection()!.addRange(range);
  fireEvent(document, new Event('selectionchange'));
}

const rangeBoxes = { getClientRects: Range.prototype.getClientRects, getBoundingClientRect: Range.prototype.getBoundingClientRect };

const toolbar = (name: string) => document.querySelector(`.selection-toolbar[aria-label="${name}"]`);

beforeEach(() => {
  localStorage.removeItem(shortcutColorsKey);
  for (const color of ['pink', 'blue', 'green', 'yellow'] as const) recordColorUse(color);
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  drawnBox = pageBox;
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    return (this.classList.contains('selection-toolbar') ? toolbarBox : drawnBox) as DOMRect;
  });
  // jsdom's ranges have no boxes at all.
  Object.assign(Range.prototype, { getClientRects: () => [lineBox], getBoundingClientRect: () => lineBox });
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ drawImage: vi.fn() } as never);
  vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockImplementation(function (this: HTMLCanvasElement) {
    return `data:image/jpeg;base64,${this.width}x${this.height}`;
  });
});

afterEach(() => {
  cleanup();
  Object.assign(Range.prototype, rangeBoxes);
  window.getSelection()?.removeAllRanges();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('a settled selection', () => {
  it('settles 120 ms after the last change into two words joined by one blank, and a colour adds it', () => {
    const props = renderPage();
    selectBothSpans();
    act(() => vi.advanceTimersByTime(100));
    selectBothSpans();
    act(() => vi.advanceTimersByTime(119));
    expect(toolbar('Selected-text actions')).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(toolbar('Selected-text actions')).not.toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Add Green excerpt to the mind map' }));
    expect(props.onQuote).toHaveBeenCalledWith({
      quote: 'two words',
      locator: { kind: 'pdf', page: 7, rects: [{ x: 0.1, y: 0.1, width: 0.1, height: 0.0125 }] },
      color: 'green',
    });
    expect(toolbar('Selected-text actions')).toBeNull();
    expect(window.getSelection()!.toString()).toBe('');
  });

  it('on an existing excerpt opens that excerpt, whose colour changes the card', () => {
    const marked = mapNode('marked', 'root', 0, {
      quote: 'two words',
      locator: { kind: 'pdf', page: 7, rects: [{ x: 0.1, y: 0.1, width: 0.1, height: 0.0125 }] },
    });
    const props = renderPage([marked]);
    selectBothSpans();
    act(() => vi.advanceTimersByTime(120));
    expect(toolbar('Selected-text actions')).toBeNull();
    expect(toolbar('Existing-excerpt actions')).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Change to Blue' }));
    expect(props.onUpdateNode).toHaveBeenCalledWith('marked', { color: 'blue' });
    expect(props.onQuote).not.toHaveBeenCalled();
  });

  it('with a note becomes a yellow excerpt titled with the whole quote', () => {
    const props = renderPage();
    selectBothSpans();
    act(() => vi.advanceTimersByTime(120));
    fireEvent.click(screen.getByRole('button', { name: 'Create text note' }));
    fireEvent.change(screen.getByPlaceholderText('Write your thoughts…'), { target: { value: ' why two? ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save to mind map' }));
    expect(props.onQuote).toHaveBeenCalledWith({
      quote: 'two words',
      locator: { kind: 'pdf', page: 7, rects: [{ x: 0.1, y: 0.1, width: 0.1, height: 0.0125 }] },
      color: 'yellow',
      title: 'two words',
      note: 'why two?',
    });
  });
});

describe('a region from the keyboard', () => {
  it('is placed by Enter, moved by the arrows, dropped by Escape, and captured as a picture titled with the page', () => {
    const props = renderPage();
    const page = screen.getByTestId('page');
    fireEvent.keyDown(page, { key: 'ArrowDown' });
    expect(document.querySelector('.selection-toolbar')).toBeNull();

    fireEvent.keyDown(page, { key: 'Enter' });
    expect(toolbar('Selected-region actions')).not.toBeNull();
    fireEvent.keyDown(page, { key: 'Escape' });
    expect(toolbar('Selected-region actions')).toBeNull();

    fireEvent.keyDown(page, { key: 'Enter' });
    fireEvent.keyDown(page, { key: 'ArrowRight' });
    fireEvent.click(screen.getByRole('button', { name: 'Add Pink image excerpt to the mind map' }));
    // The window is 1024 × 768: the visible part of the page is all its width and 0.96 of its height.
    const { locator } = props.onQuote.mock.calls[0]![0];
    const rect = locator.kind === 'pdf' ? locator.rects[0]! : null;
    expect(rect?.x).toBeCloseTo(0.1 + 4 / 600, 10);
    expect(rect?.y).toBeCloseTo(0.096, 10);
    expect(rect?.width).toBeCloseTo(0.6, 10);
    expect(rect?.height).toBeCloseTo(0.24, 10);
    expect(props.onQuote).toHaveBeenCalledWith({
      quote: '',
      image: 'data:image/jpeg;base64,720x384',
      locator: { kind: 'pdf', page: 7, rects: [rect] },
      color: 'pink',
      title: 'Image excerpt from page 7',
    });
    expect(toolbar('Selected-region actions')).toBeNull();
  });
});

describe('the page drawn again at another size', () => {
  const zoomed = { left: 100, top: 40, right: 1000, bottom: 1240, width: 900, height: 1200, x: 100, y: 40 };
  /** The toolbar's place on the screen: centred on its anchor, 10 px below it. */
  const expectAt = (name: string, left: number, top: number) => {
    const element = toolbar(name) as HTMLElement | null;
    expect(element, name).not.toBeNull();
    expect(Number.parseFloat(element!.style.left)).toBeCloseTo(left, 6);
    expect(Number.parseFloat(element!.style.top)).toBeCloseTo(top, 6);
  };

  it('keeps a region and its toolbar, which follows the page, and captures the same part of it', () => {
    const props = renderPage();
    fireEvent.keyDown(screen.getByTestId('page'), { key: 'Enter' });
    // The region covers 0.1 to 0.7 across and 0.096 to 0.336 down; its toolbar sits centred below it.
    expectAt('Selected-region actions', 0.4 * 600 - 100, 0.336 * 800 + 10);
    props.redraw(zoomed);
    expectAt('Selected-region actions', 100 + 0.4 * 900 - 100, 40 + 0.336 * 1200 + 10);

    fireEvent.click(screen.getByRole('button', { name: 'Add Pink image excerpt to the mind map' }));
    const { locator } = props.onQuote.mock.calls[0]![0];
    const rect = locator.kind === 'pdf' ? locator.rects[0]! : null;
    expect(rect?.x).toBeCloseTo(0.1, 10);
    expect(rect?.y).toBeCloseTo(0.096, 10);
    expect(rect?.width).toBeCloseTo(0.6, 10);
    expect(rect?.height).toBeCloseTo(0.24, 10);
  });

  it('keeps the selection toolbar and an excerpt toolbar where their text went', () => {
    const marked = mapNode('marked', 'root', 0, {
      quote: 'marked',
      locator: { kind: 'pdf', page: 7, rects: [{ x: 0.5, y: 0.5, width: 0.2, height: 0.05 }] },
    });
    const props = renderPage([marked]);
    selectBothSpans();
    act(() => vi.advanceTimersByTime(120));
    props.redraw(zoomed);
    // The line box's middle is 0.15 across the page, its bottom 0.1125 down.
    expectAt('Selected-text actions', 100 + 0.15 * 900 - 100, 40 + 0.1125 * 1200 + 10);

    window.getSelection()!.removeAllRanges();
    const page = screen.getByTestId('page');
    fireEvent.mouseUp(page, { button: 0, clientX: 100 + 0.6 * 900, clientY: 40 + 0.52 * 1200 });
    expect(toolbar('Existing-excerpt actions')).not.toBeNull();
    props.redraw(pageBox);
    expectAt('Existing-excerpt actions', 0.6 * 600 - 100, 0.52 * 800 + 10);
  });

  it('a Ctrl+wheel zoom closes the selection and excerpt toolbars, never the region', () => {
    const props = renderPage();
    const page = screen.getByTestId('page');
    selectBothSpans();
    act(() => vi.advanceTimersByTime(120));
    fireEvent.wheel(page, { ctrlKey: true, deltaY: -10 });
    expect(toolbar('Selected-text actions')).toBeNull();

    window.getSelection()!.removeAllRanges();
    fireEvent.keyDown(page, { key: 'Enter' });
    fireEvent.wheel(page, { ctrlKey: true, deltaY: -10 });
    props.redraw(zoomed);
    expect(toolbar('Selected-region actions')).not.toBeNull();
  });

  it('a press on the reader toolbar keeps the region; a press elsewhere drops it', () => {
    renderPage();
    fireEvent.keyDown(screen.getByTestId('page'), { key: 'Enter' });
    fireEvent.pointerDown(screen.getByRole('button', { name: 'Zoom in' }));
    expect(toolbar('Selected-region actions')).not.toBeNull();
    fireEvent.pointerDown(document.body);
    expect(toolbar('Selected-region actions')).toBeNull();
  });
});
