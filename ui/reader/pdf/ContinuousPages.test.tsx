import { afterEach, describe, expect, it, vi } from 'vitest';
import { useContext, useEffect } from 'react';
import { act, cleanup, render } from '@testing-library/react';
import type { PDFDocumentProxy } from 'pdfjs-dist';
import { settle } from '../../testing/settle';
import { ContinuousPages } from './ContinuousPages';
import { DrawQueueContext } from './drawQueue';
import type { Size } from '../../documents/pdf/pageScale';

afterEach(cleanup);

function fakeDocument(numPages: number, first: Size = { width: 600, height: 800 }): PDFDocumentProxy {
  return {
    numPages,
    getPage: async () => ({ getViewport: ({ scale }: { scale: number }) => ({ width: first.width * scale, height: first.height * scale }) }),
  } as unknown as PDFDocumentProxy;
}

/** A scroll element of a fixed height; the test environment lays nothing out. */
function scrollElement(height = 1000): HTMLDivElement {
  const element = document.createElement('div');
  Object.defineProperty(element, 'clientHeight', { configurable: true, value: height });
  document.body.append(element);
  return element;
}

function PageStub({ page, onSize, size }: { page: number; onSize: (size: Size) => void; size?: Size }) {
  useEffect(() => {
    if (size) onSize(size);
  });
  return <i data-drawn={page} />;
}

function list(options: {
  document: PDFDocumentProxy;
  scroll: HTMLElement;
  zoom?: number;
  initialPage?: number;
  sizes?: (page: number) => Size | undefined;
  onVisiblePage?: (page: number) => void;
}) {
  const onVisiblePage = options.onVisiblePage ?? vi.fn();
  const element = (zoom: number) => (
    <ContinuousPages
      document={options.document}
      scroll={options.scroll}
      width={500}
      zoom={zoom}
      initialPage={options.initialPage ?? 1}
      onVisiblePage={onVisiblePage}
      renderPage={(page, onSize) => <PageStub page={page} onSize={onSize} size={options.sizes?.(page)} />}
    />
  );
  const view = render(element(options.zoom ?? 1), { container: options.scroll });
  return { view, onVisiblePage, rezoom: (zoom: number) => view.rerender(element(zoom)) };
}

const drawnPages = (scroll: HTMLElement) =>
  [...scroll.querySelectorAll<HTMLElement>('[data-drawn]')].map((page) => Number(page.dataset.drawn));

function scrollTo(scroll: HTMLElement, top: number) {
  scroll.scrollTop = top;
  scroll.dispatchEvent(new Event('scroll'));
}

describe('the continuous list', () => {
  it('opens at its initial page before any page is measured, drawing a view height around it', async () => {
    const scroll = scrollElement(1000);
    const document = fakeDocument(100, { width: 500, height: 707 });
    const { onVisiblePage } = list({ document, scroll, initialPage: 50 });
    const unmeasuredSlot = 500 * 1.414 + 20;
    expect(scroll.scrollTop).toBeCloseTo(49 * unmeasuredSlot, 6);
    await settle();
    // Page 1's shape (707 / 500) replaced the guess; page 50 is still at the top.
    const slot = 500 * 1.414 + 20;
    expect(scroll.scrollTop).toBeCloseTo(49 * slot, 6);
    expect(drawnPages(scroll)).toEqual([48, 49, 50, 51, 52]);
    expect(onVisiblePage).not.toHaveBeenCalled();
  });

  it('reports the page a quarter down the view (at most 180 px) as it scrolls, once per change', async () => {
    const scroll = scrollElement(400);
    const onVisiblePage = vi.fn();
    list({ document: fakeDocument(10, { width: 500, height: 500 }), scroll, onVisiblePage });
    await settle();
    // Slots of 500 px and 20 px gaps.
    scrollTo(scroll, 420);
    await settle();
    expect(onVisiblePage.mock.calls).toEqual([[2]]);
    scrollTo(scroll, 430);
    await settle();
    scrollTo(scroll, 950);
    await settle();
    expect(onVisiblePage.mock.calls).toEqual([[2], [2 + 1]]);
    expect(drawnPages(scroll)).toEqual([2, 3, 4]);
  });

  it('keeps the same place on the current page when the zoom or the measured sizes change', async () => {
    const scroll = scrollElement(800);
    const document = fakeDocument(30, { width: 500, height: 500 });
    let tall = false;
    const { rezoom } = list({ document, scroll, sizes: () => (tall ? { width: 100, height: 200 } : undefined) });
    await settle();
    // Slots of 500 px and 20 px gaps: 40% of page 10's slot and gap at the top.
    scrollTo(scroll, 9 * 520 + 0.4 * 520);
    await settle();
    rezoom(2);
    await settle();
    expect(scroll.scrollTop).toBeCloseTo(9 * 1020 + 0.4 * 1020, 6);

    // The pages drawn now turn out twice as tall as page 1 said.
    tall = true;
    rezoom(1);
    await settle();
    const offsets = [0];
    for (const slot of scroll.querySelectorAll<HTMLElement>('.continuous-page-slot')) {
      offsets.push(offsets.at(-1)! + Number.parseFloat(slot.style.height) + 20);
    }
    expect(offsets[10]! - offsets[9]!).toBe(1020);
    expect(scroll.scrollTop).toBeCloseTo(offsets[9]! + 0.4 * 1020, 6);
  });

  it('takes a measured shape only when it changed by 0.001 or more', async () => {
    const scroll = scrollElement(1000);
    let measured: Size = { width: 1000, height: 1000 };
    const { rezoom } = list({ document: fakeDocument(3, { width: 500, height: 400 }), scroll, sizes: () => measured });
    const heights = () => [...scroll.querySelectorAll<HTMLElement>('.continuous-page-slot')].map((slot) => slot.style.height);
    await settle();
    expect(heights()).toEqual(['500px', '500px', '500px']);
    measured = { width: 1000, height: 1000.9 };
    rezoom(1);
    await settle();
    expect(heights()).toEqual(['500px', '500px', '500px']);
    measured = { width: 1000, height: 1002 };
    rezoom(1);
    await settle();
    expect(heights()).toEqual(['501px', '501px', '501px']);
  });
});

/** A page that takes its turn at the list's queue and notes when it starts drawing. */
function QueuedPage({ page, started }: { page: number; started: number[] }) {
  const queue = useContext(DrawQueueContext);
  useEffect(
    () =>
      queue?.add({
        page,
        start: async () => {
          started.push(page);
        },
        stop: () => undefined,
      }),
    [queue, page],
  );
  return null;
}

const nextFrame = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));

describe('the continuous list in flight', () => {
  it('draws no page it flies past, and the pages in view once it rests, without another scroll', async () => {
    const scroll = scrollElement(1000);
    const started: number[] = [];
    render(
      <ContinuousPages
        document={fakeDocument(200, { width: 500, height: 500 })}
        scroll={scroll}
        width={500}
        zoom={1}
        initialPage={1}
        onVisiblePage={vi.fn()}
        renderPage={(page) => <QueuedPage page={page} started={started} />}
      />,
      { container: scroll },
    );
    await settle();
    expect(started).toContain(1);
    started.length = 0;
    // Slots of 520 px: ten pages a frame, then the list stops at page 61.
    for (let step = 1; step <= 6; step += 1) {
      scrollTo(scroll, step * 10 * 520);
      await nextFrame();
    }
    expect(started).toEqual([]);
    await nextFrame();
    await settle();
    // The pages in view first, then the rest of the list around them, and no other.
    expect(started.slice(0, 2).sort()).toEqual([61, 62]);
    expect([...started].sort((a, b) => a - b)).toEqual([59, 60, 61, 62, 63, 64]);
  });
});
