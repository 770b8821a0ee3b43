// The reader with a small fake document: the engine's drawing is replaced
// by one that only reports what it was asked to draw.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { PDFDocumentProxy, PDFWorker } from 'pdfjs-dist';
import type { ReaderJump } from '../../excerpts/excerptTypes';
import { mapNode } from '../../excerpts/testing/nodes';
import type { Book, PdfLocator } from '../../store/types';
import { settle } from '../../testing/settle';
import type { ReaderViewProps } from '../common/readerTypes';
import { readerViewProps } from '../common/testing/readerProps';
import { ReaderView } from '../ReaderView';
import { readerChunks } from '../readerChunks';
import type { PageLayout } from '../../documents/pdf/drawPage';
import { PdfPasswordCancelled } from '../../documents/pdf/pdfPasswords';
import { pageLimits, setBackstopWatch } from '../../documents/pdf/pageBackstop';

interface Draw {
  page: number;
  layout: PageLayout;
  finish(): void;
  fail(error: unknown): void;
}

const engine = vi.hoisted(() => ({
  draws: [] as Draw[],
  /** Draws finish at once unless a test holds them. */
  holdDraws: false,
  loads: [] as { buffer: ArrayBuffer; destroyed: boolean; settle: (outcome: { document?: unknown; error?: unknown }) => void; worker: object }[],
  /** What the host reads of the web process; each load's worker runs on the thread named by its place among the loads. */
  cost: { processorMs: 0, workerProcessorMs: 0, workerThreads: {} as Record<string, number>, residentBytes: 0 },
  endedWorkers: [] as unknown[],
  /** Ends a worker as any part of the app may: the readers of its documents learn of it. */
  endWorker: (worker: unknown) => {
    engine.endedWorkers.push(worker);
    engine.workerEnds.get(worker)?.();
  },
  workerEnds: new Map<unknown, () => void>(),
  /** Pages the engine draws with a picture left out for its size. */
  picturesLeftOut: new Set<number>(),
}));

vi.mock('../../documents/pdf/pdfWorker', () => ({
  preparePdfWorker: async () => undefined,
  endPdfWorker: (worker: unknown) => engine.endWorker(worker),
  pdfWorkerEnded: (worker: unknown) => new Promise<void>((resolve) => engine.workerEnds.set(worker, resolve)),
  pdfWorkerThreads: async (worker: unknown) => [`load-${engine.loads.findIndex((load) => load.worker === worker)}`],
}));

// The door's own backstop, over the document's worker as the engine's door opens it.
vi.mock('../../documents/pdf/loadPdf', async () => {
  const { closedDocument, openedIn } = await import('../../documents/pdf/pageBackstop');
  return { loadPdf: (buffer: ArrayBuffer) => {
    let settleLoad: (outcome: { document?: unknown; error?: unknown }) => void = () => {};
    const worker = {};
    let opened: PDFDocumentProxy | undefined;
    const promise = new Promise((resolve, reject) => {
      settleLoad = ({ document, error }) => {
        // As the engine's door does: a load that fails ends its document's worker.
        if (error !== undefined) {
          engine.endWorker(worker);
          return reject(error);
        }
        opened = document as PDFDocumentProxy;
        openedIn(opened, worker as PDFWorker);
        resolve(document);
      };
    });
    const load = { buffer, destroyed: false, settle: settleLoad, worker };
    engine.loads.push(load);
    return {
      promise,
      destroy: async () => {
        load.destroyed = true;
        if (opened) closedDocument(opened);
      },
      worker: load.worker,
    };
  } };
});

vi.mock('../../documents/pdf/drawPage', async () => {
  const { pageScale: scaleOf } = await import('../../documents/pdf/pageScale');
  const { underBackstop } = await import('../../documents/pdf/pageBackstop');
  return {
    drawPage: (
      document: { getPage(page: number): Promise<{ size: { width: number; height: number } }> },
      page: number,
      layout: PageLayout,
      scope: { isActive(): boolean },
      _readText: unknown,
      options?: { readersWord?: boolean },
    ) =>
      underBackstop(document as unknown as PDFDocumentProxy, () => new Promise((resolve, reject) => {
        const draw: Draw = {
          page,
          layout,
          finish: async () => {
            const natural = (await document.getPage(page)).size;
            const scale = scaleOf(natural, layout.view, layout.zoom, layout.fitHeight);
            if (!scope.isActive()) return resolve(null);
            resolve({
              canvas: window.document.createElement('canvas'),
              textLayer: { style: 'width: 1px', rotation: '0', markup: `text of page ${page}` },
              size: { width: natural.width * scale, height: natural.height * scale },
              pictureLeftOut: engine.picturesLeftOut.has(page),
            });
          },
          fail: reject,
        };
        engine.draws.push(draw);
        // A cancelled drawing settles in the page at once, whatever the worker still does.
        (scope as { track?(task: { cancel(): void }): void }).track?.({ cancel: () => resolve(null) });
        if (!engine.holdDraws) void draw.finish();
      }), options),
    showDrawnPage: (drawn: { textLayer: { markup: string } }, _holder: HTMLElement, textLayer: HTMLElement) => {
      textLayer.innerHTML = drawn.textLayer.markup;
    },
    clearShownPage: () => undefined,
    discardDrawnPage: () => undefined,
    releasePage: () => undefined,
    pageSizeAt: async (
      document: { getPage(page: number): Promise<{ size: { width: number; height: number } }> },
      page: number,
      layout: PageLayout,
    ) => {
      const natural = (await document.getPage(page)).size;
      const scale = scaleOf(natural, layout.view, layout.zoom, layout.fitHeight);
      return { width: natural.width * scale, height: natural.height * scale };
    },
  };
});

const letter = { width: 600, height: 800 };

function fakeDocument(numPages = 12): PDFDocumentProxy {
  return {
    numPages,
    getPage: async () => ({
      size: letter,
      getViewport: ({ scale }: { scale: number }) => ({ width: letter.width * scale, height: letter.height * scale }),
    }),
  } as unknown as PDFDocumentProxy;
}

function book(position = ''): Book {
  return {
    id: 'book-1',
    title: 'Fake',
    filename: 'fake.pdf',
    format: 'pdf',
    sha256: 'ab',
    size: 4,
    bytes: new ArrayBuffer(4),
    createdAt: 1,
    updatedAt: 1,
    position,
  };
}

function readerProps(extra: Partial<ReaderViewProps> = {}): ReaderViewProps {
  return readerViewProps(book(), extra);
}

async function openReader(extra: Partial<ReaderViewProps> = {}, document = fakeDocument()) {
  const props = readerProps(extra);
  const view = render(<ReaderView {...props} />);
  await settle();
  engine.loads.at(-1)!.settle({ document });
  await settle();
  return { props, view };
}

const pageCounter = () => screen.getByRole('textbox', { name: '页码' }) as HTMLInputElement;
const zoomField = () => screen.getByRole('textbox', { name: 'Zoom percentage' }) as HTMLInputElement;
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const lastDraw = () => engine.draws.at(-1)!;

function typeZoom(text: string) {
  fireEvent.focus(zoomField());
  fireEvent.change(zoomField(), { target: { value: text } });
  fireEvent.blur(zoomField());
}

// The panel loads the reader's chunk on demand: loaded once here, every render shows it within a settle.
beforeAll(async () => {
  await readerChunks.pdf.load();
  setBackstopWatch({ read: async () => ({ ...engine.cost, workerThreads: { ...engine.cost.workerThreads } }) });
});

beforeEach(() => {
  engine.draws = [];
  engine.loads = [];
  engine.cost = { processorMs: 0, workerProcessorMs: 0, workerThreads: {}, residentBytes: 0 };
  engine.endedWorkers = [];
  engine.workerEnds = new Map();
  engine.holdDraws = false;
  engine.picturesLeftOut = new Set();
});
afterEach(cleanup);

describe('opening', () => {
  it('shows the saved page, counting "…" until the document is open, and reports nothing on opening', async () => {
    const props = readerProps({ book: book('7') });
    render(<ReaderView {...props} />);
    await settle();
    expect(screen.getByText('7 / …')).toBeTruthy();
    expect(button('Next page').disabled).toBe(true);
    expect(button('Previous page').disabled).toBe(false);
    engine.loads[0]!.settle({ document: fakeDocument() });
    await settle();
    expect(pageCounter().value).toBe('7');
    expect(pageCounter().parentElement!.textContent).toContain(' / 12');
    expect(lastDraw()).toMatchObject({ page: 7, layout: { zoom: 1, fitHeight: true, view: { width: 720, height: 900 } } });
    expect(props.onPosition).not.toHaveBeenCalled();
    expect(screen.getByText('text of page 7')).toBeTruthy();
  });

  it('says it is working from the start until its first page shows, and not while a page is drawn again', async () => {
    engine.holdDraws = true;
    render(<ReaderView {...readerProps()} />);
    await settle();
    expect(screen.getByRole('status').textContent).toBe('Opening your book…');
    engine.loads[0]!.settle({ document: fakeDocument() });
    await settle();
    expect(screen.getByRole('status')).toBeTruthy();
    await act(async () => lastDraw().finish());
    await settle();
    expect(screen.queryByRole('status')).toBeNull();
    fireEvent.click(button('Zoom in'));
    await settle();
    expect(engine.draws).toHaveLength(2);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('opens an empty position on page 1 with Previous disabled', async () => {
    await openReader();
    expect(pageCounter().value).toBe('1');
    expect(button('Previous page').disabled).toBe(true);
  });

  it.each([
    ['a damaged or protected document', new Error('Invalid PDF structure'), 'This book cannot be opened. It may be damaged or password protected.'],
    ['a cancelled password prompt', new PdfPasswordCancelled(), 'Opening the PDF was cancelled.'],
  ])('shows %s with "Reopen book", which opens the document again', async (_case, error, message) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    render(<ReaderView {...readerProps()} />);
    await settle();
    engine.loads[0]!.settle({ error });
    await settle();
    const alert = screen.getByRole('alert');
    expect(alert.querySelector('p')!.textContent).toBe(message);
    expect(button('Zoom in')).toBeTruthy();
    fireEvent.click(within(alert).getByRole('button', { name: 'Reopen book' }));
    await settle();
    expect(engine.loads).toHaveLength(2);
    expect(engine.loads[0]!.destroyed).toBe(true);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('1 / …')).toBeTruthy();
    expect(logged.mock.calls.length > 0).toBe(!(error instanceof PdfPasswordCancelled));
    logged.mockRestore();
  });

  it('ignores a load that was abandoned', async () => {
    render(<ReaderView {...readerProps()} />);
    await settle();
    engine.loads[0]!.settle({ error: new Error('Loading aborted') });
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows "This page could not be displayed." when a page fails to draw, keeping the toolbar', async () => {
    engine.holdDraws = true;
    await openReader();
    lastDraw().fail(new Error('bad page'));
    await settle();
    expect(screen.getByRole('alert').textContent).toContain('This page could not be displayed.');
    expect(button('Next page')).toBeTruthy();
  });

  it('ignores a cancelled drawing', async () => {
    engine.holdDraws = true;
    await openReader();
    lastDraw().fail(Object.assign(new Error('cancelled'), { name: 'RenderingCancelledException' }));
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('leaves an EPUB book to its own reader', () => {
    const { container } = render(<ReaderView {...readerProps({ book: { ...book(), format: 'epub' } })} />);
    expect(container.querySelector('.pdf-scroll')).toBeNull();
    expect(engine.loads).toHaveLength(0);
  });
});

describe('paging', () => {
  it('turns pages by the buttons, the arrow keys and the page field, reporting each page', async () => {
    const { props } = await openReader({ book: book('11') });
    fireEvent.click(button('Next page'));
    expect(props.onPosition).toHaveBeenLastCalledWith('12', 1);
    expect(button('Next page').disabled).toBe(true);
    fireEvent.keyDown(document.body, { key: 'ArrowLeft' });
    fireEvent.keyDown(document.body, { key: 'ArrowLeft' });
    expect(props.onPosition).toHaveBeenLastCalledWith('10', 10 / 12);
    fireEvent.keyDown(document.body, { key: 'ArrowRight', ctrlKey: true });
    fireEvent.click(button('Previous page'));
    expect(props.onPosition).toHaveBeenLastCalledWith('9', 9 / 12);
    fireEvent.focus(pageCounter());
    fireEvent.change(pageCounter(), { target: { value: '3' } });
    fireEvent.blur(pageCounter());
    expect(props.onPosition).toHaveBeenLastCalledWith('3', 3 / 12);
    await settle();
    expect(lastDraw().page).toBe(3);
    expect(props.onPosition).toHaveBeenCalledTimes(5);
  });

  it('turns a page with the wheel when the page does not scroll, one page per flick', async () => {
    const { props, view } = await openReader();
    const scroll = view.container.querySelector('.pdf-scroll')!;
    const events = [10, 10, 10, 10].map((deltaY) => fireEvent.wheel(scroll, { deltaY }));
    expect(events).toEqual([false, false, false, false]);
    expect(props.onPosition).toHaveBeenCalledTimes(1);
    expect(props.onPosition).toHaveBeenLastCalledWith('2', 2 / 12);
  });
});

describe('the backstop of the document', () => {
  const pageShown = (view: ReturnType<typeof render>) => view.container.querySelector<HTMLElement>('.pdf-page')!;
  /**
   * A stretch of the wall (a second by default), with the processor time the
   * latest document's worker and the page's other workers spent in it, and
   * the memory the web process grew by.
   */
  const second = async (processorMs: number, grownBytes = 0, wallMs = 1000, othersMs = 0) => {
    const { cost } = engine;
    const own = `load-${engine.loads.length - 1}`;
    cost.processorMs += processorMs + othersMs;
    cost.workerProcessorMs += processorMs + othersMs;
    cost.workerThreads[own] = (cost.workerThreads[own] ?? 0) + processorMs;
    cost.workerThreads.others = (cost.workerThreads.others ?? 0) + othersMs;
    cost.residentBytes += grownBytes;
    await act(() => vi.advanceTimersByTimeAsync(wallMs));
    await settle();
  };
  beforeEach(() => {
    vi.useFakeTimers();
    engine.holdDraws = true;
  });
  afterEach(() => vi.useRealTimers());

  it('stops a page that spends past it, ends its worker, and draws it again at the reader\'s word, on a zoom and on the next open', async () => {
    const { props, view } = await openReader();
    const first = engine.loads[0]!;
    await second(pageLimits.processorMs);
    expect(new Set(engine.endedWorkers)).toEqual(new Set([first.worker]));
    expect(first.destroyed).toBe(true);
    engine.loads[1]!.settle({ document: fakeDocument() });
    await settle();
    // Not drawn again on its own in the fresh worker: its box says so at the page's size.
    expect(pageShown(view).className).toBe('pdf-page is-undrawn');
    expect(pageShown(view).textContent).toContain('This page was not drawn: drawing it took too much work.');
    expect(pageShown(view).style.width).toBe('675px');
    expect(engine.draws).toHaveLength(1);

    // At the reader's word the page draws as long as it takes; only its memory still bounds it.
    fireEvent.click(button('Draw again'));
    await settle();
    expect(engine.draws.map((draw) => draw.page)).toEqual([1, 1]);
    await second(10 * pageLimits.processorMs);
    expect(new Set(engine.endedWorkers).size).toBe(1);
    await act(async () => lastDraw().finish());
    await settle();
    expect(pageShown(view).className).toBe('pdf-page');
    expect(screen.getByText('text of page 1')).toBeTruthy();

    // Stopped again by its memory, then tried again on another zoom.
    fireEvent.click(button('Next page'));
    await settle();
    await second(0, pageLimits.grownBytes);
    expect(new Set(engine.endedWorkers).size).toBe(2);
    engine.loads[2]!.settle({ document: fakeDocument() });
    await settle();
    expect(pageShown(view).className).toBe('pdf-page is-undrawn');
    fireEvent.click(button('Zoom in'));
    await settle();
    expect(engine.draws.map((draw) => draw.page)).toEqual([1, 1, 2, 2]);
    view.unmount();

    // The next open tries every page afresh.
    render(<ReaderView {...props} book={{ ...props.book, position: '2' }} />);
    await settle();
    engine.loads.at(-1)!.settle({ document: fakeDocument() });
    await settle();
    expect(engine.draws.map((draw) => draw.page)).toEqual([1, 1, 2, 2, 2]);
  });

  it('never stops a page merely slow on a busy machine, which says it is still drawing', async () => {
    const { view } = await openReader();
    expect(view.container.querySelector('.pdf-page-drawing')).toBeNull();
    // Twenty minutes of the wall at a tenth of a core.
    for (let minute = 0; minute < 20; minute += 1) await second(6000, 0, 60_000);
    expect(screen.getByText('Still drawing this page…')).toBeTruthy();
    await act(async () => lastDraw().finish());
    await settle();
    expect(engine.endedWorkers).toHaveLength(0);
    expect(view.container.querySelector('.pdf-page-drawing')).toBeNull();
    expect(screen.getByText('text of page 1')).toBeTruthy();
  });

  it('ends the worker when a page left goes on in it, with nothing left to draw, and counts no page of the reader', async () => {
    const { view } = await openReader();
    fireEvent.click(button('Next page'));
    await settle();
    await act(async () => lastDraw().finish());
    await settle();
    expect(screen.getByText('text of page 2')).toBeTruthy();
    // Page 1, left, goes on in the worker, its cancel never reaching it.
    for (let reading = 1; reading < 5; reading += 1) await second(1000);
    expect(engine.endedWorkers).toHaveLength(0);
    await second(1000);
    expect(new Set(engine.endedWorkers).size).toBe(1);
    expect(engine.loads).toHaveLength(2);
    engine.loads[1]!.settle({ document: fakeDocument() });
    await settle();
    // Page 2 draws again in the fresh worker; no page was stopped.
    expect(view.container.querySelector('.pdf-page.is-undrawn')).toBeNull();
    expect(engine.draws.map((draw) => draw.page)).toEqual([1, 2, 2]);

    // Left again, page 2's work ends with its cancel: the workers rest, and the document's count ends.
    fireEvent.click(button('Previous page'));
    await settle();
    await act(async () => lastDraw().finish());
    await settle();
    await second(0);
    for (let reading = 0; reading < 10; reading += 1) await second(1000);
    expect(new Set(engine.endedWorkers).size).toBe(1);
  });

  it("counts only the document's own worker: others busy beside a page left end nothing", async () => {
    await openReader();
    fireEvent.click(button('Next page'));
    await settle();
    await act(async () => lastDraw().finish());
    await settle();
    // The page left rests at once; the page's other workers (a book's bytes, an import's check) work on a whole core.
    for (let reading = 0; reading < 20; reading += 1) await second(0, 0, 1000, 1000);
    expect(engine.endedWorkers).toHaveLength(0);
    expect(engine.loads).toHaveLength(1);
  });
});

describe('a picture the engine left out for its size', () => {
  it('is named on its page only, which is drawn and read as any other', async () => {
    engine.picturesLeftOut = new Set([2]);
    const { view } = await openReader();
    const words = 'A picture on this page is too large to show.';
    expect(screen.queryByText(words)).toBeNull();
    fireEvent.click(button('Next page'));
    await settle();
    expect(view.container.querySelector('.pdf-page')!.className).toBe('pdf-page');
    expect(screen.getByText('text of page 2')).toBeTruthy();
    expect(screen.getByText(words)).toBeTruthy();
    fireEvent.click(button('Next page'));
    await settle();
    expect(screen.getByText('text of page 3')).toBeTruthy();
    expect(screen.queryByText(words)).toBeNull();
  });
});

describe('a worker ended under an open document', () => {
  it('opens the document again in another, and no page is marked', async () => {
    engine.holdDraws = true;
    const props = readerProps();
    const view = render(<ReaderView {...props} />);
    await settle();
    const first = engine.loads[0]!;
    first.settle({ document: fakeDocument() });
    await settle();
    await act(async () => engine.endWorker(first.worker));
    await settle();
    expect(first.destroyed).toBe(true);
    expect(engine.loads).toHaveLength(2);
    engine.loads[1]!.settle({ document: fakeDocument() });
    await settle();
    await act(async () => lastDraw().finish());
    await settle();
    expect(view.container.querySelector('.pdf-page')!.className).toBe('pdf-page');
    expect(screen.getByText('text of page 1')).toBeTruthy();
    expect(engine.endedWorkers.every((worker) => worker === first.worker)).toBe(true);
  });
});

describe('zoom', () => {
  it('steps by buttons and keys, follows Ctrl+wheel unrounded, and never leaves 10% to 1000%', async () => {
    const { props, view } = await openReader();
    fireEvent.click(button('Zoom in'));
    expect(zoomField().value).toBe('105%');
    fireEvent.keyDown(document.body, { key: '=' });
    fireEvent.keyDown(document.body, { key: '+' });
    expect(zoomField().value).toBe('115%');
    fireEvent.keyDown(document.body, { key: '-' });
    fireEvent.click(button('Zoom out'));
    expect(zoomField().value).toBe('105%');
    await settle();
    expect(lastDraw().layout.zoom).toBe(1.05);

    const scroll = view.container.querySelector('.pdf-scroll')!;
    expect(scroll.classList.contains('is-zoomed')).toBe(true);
    typeZoom('100');
    expect(fireEvent.wheel(scroll, { deltaY: 100, ctrlKey: true })).toBe(false);
    await settle();
    expect(lastDraw().layout.zoom).toBeCloseTo(Math.exp(-1), 12);
    expect(zoomField().value).toBe('37%');
    expect(scroll.classList.contains('is-zoomed')).toBe(false);

    typeZoom('998');
    fireEvent.click(button('Zoom in'));
    expect(zoomField().value).toBe('1000%');
    expect(button('Zoom in').disabled).toBe(true);
    typeZoom('12');
    fireEvent.click(button('Zoom out'));
    expect(zoomField().value).toBe('10%');
    expect(button('Zoom out').disabled).toBe(true);
    expect(props.onPosition).not.toHaveBeenCalled();
  });

  it('takes every step of input that comes faster than the view renders', async () => {
    const { props, view } = await openReader();
    const scroll = view.container.querySelector('.pdf-scroll')!;
    act(() => {
      for (const deltaY of [50, 50, -25]) {
        scroll.dispatchEvent(new WheelEvent('wheel', { deltaY, ctrlKey: true, bubbles: true, cancelable: true }));
      }
      for (const key of ['ArrowRight', 'ArrowRight', 'ArrowRight']) {
        document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
      }
    });
    expect(zoomField().value).toBe(`${Math.round(Math.exp(-0.75) * 100)}%`);
    expect(props.onPosition).toHaveBeenLastCalledWith('4', 4 / 12);
  });

  it('takes no key while typing in a field or with a dialog open', async () => {
    await openReader();
    const field = document.createElement('input');
    document.body.append(field);
    fireEvent.keyDown(field, { key: '+' });
    field.remove();
    const backdrop = document.createElement('div');
    backdrop.className = 'modal-backdrop';
    document.body.append(backdrop);
    fireEvent.keyDown(document.body, { key: '+' });
    backdrop.remove();
    expect(zoomField().value).toBe('100%');
  });

  it('draws the page once for a whole two-finger pinch, previewing it meanwhile', async () => {
    const { view } = await openReader();
    const page = view.container.querySelector<HTMLElement>('.pdf-page')!;
    const draws = engine.draws.length;
    const touches = (distance: number) => [
      { identifier: 1, clientX: 100, clientY: 100 },
      { identifier: 2, clientX: 100 + distance, clientY: 100 },
    ];
    fireEvent.touchStart(page, { touches: touches(100) });
    fireEvent.touchMove(page, { touches: touches(150) });
    expect(page.style.transform).toBe('scale(1.5)');
    fireEvent.touchMove(page, { touches: touches(180) });
    fireEvent.touchEnd(page, { touches: [touches(180)[0]] });
    expect(page.style.transform).toBe('');
    await settle();
    expect(zoomField().value).toBe('180%');
    expect(engine.draws.length).toBe(draws + 1);
  });
});

describe('jumps and marks', () => {
  const spot: PdfLocator = { kind: 'pdf', page: 12, rects: [{ x: 0.25, y: 0.5, width: 0.5, height: 0.05 }] };
  const nodes = [
    mapNode('text', 'root', 0, { quote: 'fox', locator: spot, color: 'blue' }),
    mapNode('figure', 'root', 1, {
      image: 'data:image/jpeg;base64,AA',
      color: 'pink',
      locator: { kind: 'pdf', page: 12, rects: [{ x: 0.1, y: 0.1, width: 0.2, height: 0.2 }] },
    }),
    mapNode('elsewhere', 'root', 2, { quote: 'x', locator: { ...spot, page: 3 } }),
    mapNode('topic', 'root', 3),
  ];

  it('moves to the excerpt’s page, reports it, and draws the page’s marks with the jumped one active', async () => {
    const { props, view } = await openReader({ book: book('3'), nodes });
    const jump: ReaderJump = { locator: spot, nonce: 1 };
    view.rerender(<ReaderView {...props} jump={jump} />);
    await settle();
    expect(props.onPosition).toHaveBeenLastCalledWith('12', 1);
    expect(lastDraw().page).toBe(12);
    const marks = [...view.container.querySelectorAll<HTMLElement>('.pdf-highlights .pdf-highlight')];
    expect(marks.map((mark) => mark.className)).toEqual(['pdf-highlight is-active', 'pdf-highlight is-region']);
    expect(marks[0]!.style).toMatchObject({ left: '25%', top: '50%', width: '50%', height: '5%' });
    expect(marks[0]!.style.background).not.toBe('');
    expect(marks[1]!.style.border).toContain('2px solid');

    view.rerender(<ReaderView {...props} jump={{ locator: spot, nonce: 2 }} />);
    await settle();
    const again = view.container.querySelector('.pdf-highlight.is-active');
    expect(again).not.toBe(marks[0]);
  });

  it('changes nothing it shows on a map edit that leaves the book\'s excerpts as they were', async () => {
    const { props, view } = await openReader({ book: book('12'), nodes });
    const changed: MutationRecord[] = [];
    const watch = new MutationObserver((records) => changed.push(...records));
    watch.observe(view.container, { subtree: true, childList: true, attributes: true, characterData: true });
    // As the workspace hands it over after an edit: a new list, and callbacks made afresh.
    const edited = [...nodes.map((node) => (node.id === 'topic' ? { ...node, title: 'Renamed' } : node)), mapNode('new topic', 'root', 4)];
    view.rerender(<ReaderView {...readerProps({ book: props.book, nodes: edited })} />);
    await settle();
    changed.push(...watch.takeRecords());
    watch.disconnect();
    expect(changed.map((record) => `${record.type} ${(record.target as Element).className ?? ''} ${record.attributeName ?? ''}`)).toEqual([]);
  });

  it('hides the marks while the page is drawn again', async () => {
    engine.holdDraws = true;
    const { view } = await openReader({ book: book('12'), nodes });
    await lastDraw().finish();
    await settle();
    expect(view.container.querySelectorAll('.pdf-highlight')).toHaveLength(2);
    fireEvent.click(button('Zoom in'));
    await settle();
    expect(view.container.querySelectorAll('.pdf-highlight')).toHaveLength(0);
    expect(screen.getByText('text of page 12')).toBeTruthy();
  });

  it('puts the excerpt a quarter into the view once its page is drawn', async () => {
    const { props, view } = await openReader({ nodes });
    const scroll = view.container.querySelector<HTMLElement>('.pdf-scroll')!;
    Object.defineProperties(scroll, { clientWidth: { value: 400 }, clientHeight: { value: 300 } });
    scroll.getBoundingClientRect = () => DOMRect.fromRect({ x: 0, y: 0, width: 400, height: 300 });
    const page = view.container.querySelector<HTMLElement>('.pdf-page')!;
    page.getBoundingClientRect = () => DOMRect.fromRect({ x: 16, y: 16, width: 1000, height: 2000 });
    view.rerender(<ReaderView {...props} jump={{ locator: spot, nonce: 5 }} />);
    await settle();
    expect(scroll.scrollLeft).toBe(16 + 250 - 100);
    expect(scroll.scrollTop).toBe(16 + 1000 - 75);
  });
});

describe('continuous mode', () => {
  it('lists every page in a slot, draws only those near the view, and goes back to the current page', async () => {
    const { props, view } = await openReader({ book: book('6') });
    const mode = button('Horizontal paging');
    expect(mode.getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(mode);
    await settle();
    const continuous = button('Continuous scrolling');
    expect(continuous.getAttribute('aria-pressed')).toBe('true');
    expect(continuous.className).toBe('reader-region-button is-active');
    const scroll = view.container.querySelector('.pdf-scroll')!;
    expect(scroll.className).toBe('pdf-scroll is-continuous');
    const slots = [...scroll.querySelectorAll<HTMLElement>('.continuous-page-slot')];
    expect(slots.map((slot) => slot.dataset.pdfPageNumber)).toEqual(
      Array.from({ length: 12 }, (_, index) => String(index + 1)),
    );
    const drawn = slots.filter((slot) => slot.querySelector('.pdf-page-reader')).map((slot) => slot.dataset.pdfPageNumber);
    expect(drawn).toContain('6');
    expect(drawn).not.toContain('1');
    expect(drawn).not.toContain('12');
    expect(engine.draws.filter((draw) => !draw.layout.fitHeight).every((draw) => draw.layout.view.height === 0)).toBe(true);
    expect(slots[5]!.style.height).toBe(`${720 * (800 / 600)}px`);
    const listLayers = [...scroll.querySelectorAll('.continuous-page-slot .textLayer')];
    expect(listLayers.map((layer) => layer.textContent)).toContain('text of page 6');

    fireEvent.click(continuous);
    await settle();
    // A page that leaves takes its text with it, whoever still holds its elements.
    expect(listLayers.map((layer) => layer.childNodes.length)).toEqual(listLayers.map(() => 0));
    expect(pageCounter().value).toBe('6');
    expect(view.container.querySelector('.continuous-pages')).toBeNull();
    expect(props.onPosition).not.toHaveBeenCalled();
    expect(lastDraw()).toMatchObject({ page: 6, layout: { fitHeight: true, view: { height: 900 } } });
  });
});
