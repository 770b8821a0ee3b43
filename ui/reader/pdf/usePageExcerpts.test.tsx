import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useRef, useState, type ReactElement } from 'react';
import { mapNode } from '../../map/mapFixtures';
import { recordColorUse, shortcutColorsKey } from '../../map/shortcutColors';
import type { MapNode } from '../../store/types';
import { usePageExcerpts, type PageExcerptCallbacks } from './usePageExcerpts';

// jsdom lays nothing out: the page is 600 × 800 at the window's corner, and
// every piece of selected text is one 60 × 10 line box at (60, 80).
const pageBox = { left: 0, top: 0, right: 600, bottom: 800, width: 600, height: 800, x: 0, y: 0 };
const lineBox = { left: 60, top: 80, right: 120, bottom: 90, width: 60, height: 10, x: 60, y: 80 };

type HarnessProps = PageExcerptCallbacks & { nodes: MapNode[] };

function Page(props: HarnessProps): ReactElement {
  const canvas = useRef<HTMLCanvasElement>(null);
  const textLayer = useRef<HTMLDivElement>(null);
  const pinching = useRef(false);
  const [page, setPage] = useState<HTMLDivElement | null>(null);
  const excerpts = usePageExcerpts({ ...props, pageNumber: 7, rendered: true, page, canvas, textLayer, pinching });
  return (
    <>
      <div ref={setPage} className="pdf-page" data-testid="page" {...excerpts.pageProps}>
        <canvas ref={canvas} width={1200} height={1600} />
        <div ref={textLayer} className="textLayer">
          <span>{'  two\n'}</span>
          <span>{'words  '}</span>
        </div>
      </div>
      {excerpts.overlays}
    </>
  );
}

function renderPage(nodes: MapNode[] = []) {
  const props = {
    nodes,
    onQuote: vi.fn<PageExcerptCallbacks['onQuote']>(),
    onUpdateNode: vi.fn<PageExcerptCallbacks['onUpdateNode']>(),
    onUpdateNote: vi.fn<PageExcerptCallbacks['onUpdateNote']>(),
    onNodeAction: vi.fn<PageExcerptCallbacks['onNodeAction']>(),
  };
  render(<Page {...props} />);
  return props;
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
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue(pageBox as DOMRect);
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
