// The view's own handling around an engine and a capture that tests stand in
// for: a failed capture that another try can mend shows its message without
// the reader's permanent alert, keeps the region, and goes with the next try;
// a time-out is the permanent alert with "Reopen book"; a book that cannot be
// opened says why when one of its files is too large. And the view says it is
// working until the engine shows the first page. A link pressed on the page
// is followed by the view, never clicked in the chapter's frame.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { settle } from '../../testing/settle';
import type { Book } from '../../store/types';
import type { ReaderProps } from '../common/readerTypes';
import { readerProps } from '../common/testing/readerProps';
import { ScreenshotTimeoutError } from './captureRace';
import { EpubPartTooLarge } from '../../documents/epub/epubArchive';
import { EpubReaderView } from './EpubReaderView';

const capture = vi.hoisted(() => vi.fn());
vi.mock('./captureEpubRegion', () => ({ captureEpubRegion: capture }));

const startCfi = 'epubcfi(/6/4!/4/2/1:0)';
// The engine shows the first page once a test lets it, or fails to open.
const opening = vi.hoisted(() => ({ shown: Promise.resolve(), failure: null as Error | null, instances: 0, displayed: [] as unknown[] }));

vi.mock('../../documents/epub/epubEngine', () => {
  function fakeRendition(stage: Element) {
    const listeners = new Map<string, ((...args: unknown[]) => void)[]>();
    const location = { start: { cfi: 'epubcfi(/6/4!/4/2/1:0)', index: 1, href: 'a' }, end: { cfi: 'epubcfi(/6/4!/4/9/1:0)', index: 1, href: 'a' } };
    const frame = stage.ownerDocument.createElement('iframe');
    stage.append(frame);
    return {
      location,
      display: async (target?: unknown) => {
        opening.displayed.push(target);
        await opening.shown;
        listeners.get('relocated')?.forEach((listener) => listener(location));
      },
      prev: async () => undefined,
      next: async () => undefined,
      resize: () => undefined,
      getContents: () => [],
      getRange: () => null,
      currentLocation: () => location,
      themes: { fontSize: () => undefined, default: () => undefined },
      annotations: { highlight: () => undefined, underline: () => undefined, remove: () => undefined },
      hooks: { content: { register: () => undefined } },
      on: (event: string, listener: (...args: unknown[]) => void) => listeners.set(event, [...(listeners.get(event) ?? []), listener]),
      off: () => undefined,
      destroy: () => undefined,
    };
  }
  return {
    openEpubInstance: async () => {
      opening.instances += 1;
      if (opening.failure) throw opening.failure;
      return {
        ready: Promise.resolve(),
        // The package lies at the archive's root, as most do.
        path: { relative: (path: string) => path.replace(/^\//, '') },
        spine: {
          hooks: { content: { register: () => undefined } },
          get: (target: string) => (bookSections.has(target.split('#')[0]!) ? {} : null),
        },
        renderTo: fakeRendition,
        locations: { generate: async () => [], save: () => '[]', load: () => undefined, percentageFromCfi: () => 0.5 },
        destroy: () => undefined,
      };
    },
    compareCfi: async () => 0,
  };
});

const bookSections = new Set(['ru/guide/index.xhtml', 'ru/guide/introduction.xhtml']);

const book = { id: 'b1', title: 'Book', format: 'epub', bytes: new ArrayBuffer(8), position: '' } as unknown as Book;

function props(overrides: Partial<ReaderProps> = {}): ReaderProps {
  return readerProps(book, overrides);
}

const regionColour = () => screen.getByRole('button', { name: 'Add Yellow image excerpt to the mind map' });

async function openWithRegion(view: ReaderProps): Promise<void> {
  render(<EpubReaderView {...view} />);
  await settle();
  // Every box is the same 600 x 800 page: the frame lies wholly on the stage.
  fireEvent(window, new Event('resize'));
  await settle();
  fireEvent.keyDown(screen.getByRole('group'), { key: 'Enter' });
  await settle();
}

describe('EpubReaderView capture failures', () => {
  beforeEach(() => {
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockReturnValue(
      { left: 0, top: 0, right: 600, bottom: 800, width: 600, height: 800, x: 0, y: 0, toJSON: () => ({}) } as DOMRect,
    );
    Object.defineProperty(HTMLIFrameElement.prototype, 'contentDocument', {
      configurable: true,
      get: () => document,
    });
  });

  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    capture.mockReset();
    delete (HTMLIFrameElement.prototype as { contentDocument?: unknown }).contentDocument;
  });

  it('a failure another try can mend leaves no lasting alert and keeps the region; the next try saves the excerpt', async () => {
    const view = props();
    capture.mockRejectedValueOnce(new Error('Empty screenshot'));
    capture.mockResolvedValueOnce({ image: 'data:image/jpeg;base64,AAAA', layout: { width: 600, height: 800 } });
    await openWithRegion(view);

    fireEvent.click(regionColour());
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Image capture failed. Adjust the region and try again.');
    expect(screen.queryByRole('button', { name: 'Reopen book' })).toBeNull();

    fireEvent.click(regionColour());
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(view.onQuote).toHaveBeenCalledWith(
      expect.objectContaining({
        quote: '',
        image: 'data:image/jpeg;base64,AAAA',
        title: 'Image excerpt',
        color: 'yellow',
        locator: { kind: 'epub', cfi: startCfi, rect: { x: 0.1, y: 0.1, width: 0.6, height: 0.25 }, layout: { width: 600, height: 800, fontSize: 100 } },
      }),
    );
  });

  it('a time-out asks to reopen the book, and stays', async () => {
    const view = props();
    capture.mockRejectedValueOnce(new ScreenshotTimeoutError());
    await openWithRegion(view);
    fireEvent.click(regionColour());
    await settle();
    expect(screen.getByRole('alert').textContent).toContain('Image capture timed out. Reopen the book and try again.');
    fireEvent.click(screen.getByRole('button', { name: 'Reopen book' }));
    expect(view.onRetry).toHaveBeenCalledOnce();
    expect(regionColour()).toBeTruthy();
  });
});

describe('EpubReaderView opening', () => {
  afterEach(() => {
    cleanup();
    opening.shown = Promise.resolve();
  });

  it('says it is working until the engine shows the first page', async () => {
    let show = () => {};
    opening.shown = new Promise((resolve) => {
      show = resolve;
    });
    render(<EpubReaderView {...props()} />);
    await settle();
    expect(screen.getByRole('status').textContent).toBe('Opening your book…');
    show();
    await settle();
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('makes the locations for the progress only once the first page shows', async () => {
    let show = () => {};
    opening.shown = new Promise((resolve) => {
      show = resolve;
    });
    opening.instances = 0;
    const view = props();
    render(<EpubReaderView {...view} />);
    await settle();
    expect(opening.instances).toBe(1);
    show();
    await settle();
    expect(opening.instances).toBe(2);
    expect(view.onPosition).toHaveBeenLastCalledWith(startCfi, 0.5);
  });
});

describe('EpubReaderView opening failures', () => {
  afterEach(() => {
    cleanup();
    opening.failure = null;
  });

  it.each([
    ['a part of the book too large', new EpubPartTooLarge(), 'This book cannot be opened because one of its files is too large.'],
    ['any other failure', new Error('Invalid ZIP directory'), 'This book cannot be opened. Check whether it is protected or damaged.'],
  ])('%s shows its alert with "Reopen book"', async (_case, failure, message) => {
    opening.failure = failure;
    const view = props();
    render(<EpubReaderView {...view} />);
    await settle();
    expect(screen.getByRole('alert').textContent).toContain(message);
    fireEvent.click(screen.getByRole('button', { name: 'Reopen book' }));
    expect(view.onRetry).toHaveBeenCalledOnce();
  });
});

describe('EpubReaderView links', () => {
  let chapter: Document;

  beforeEach(() => {
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockReturnValue(
      { left: 0, top: 0, right: 600, bottom: 800, width: 600, height: 800, x: 0, y: 0, toJSON: () => ({}) } as DOMRect,
    );
    chapter = document.implementation.createHTMLDocument('chapter');
    chapter.head.innerHTML = '<base href="tervalon://localhost/ru/guide/index.xhtml"/>';
    Object.defineProperty(HTMLIFrameElement.prototype, 'contentDocument', { configurable: true, get: () => chapter });
  });

  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    delete (HTMLIFrameElement.prototype as { contentDocument?: unknown }).contentDocument;
    opening.displayed = [];
  });

  // WebKit runs no listener in a frame without scripts, the engine's own
  // included: a click on the link there loaded its address in the frame,
  // and the book area stayed blank.
  const outside = 'External links in books cannot be opened yet.';
  const notInBook = 'This link leads to a page that is not in the book.';
  it.each<[string, string, string | null, string | null]>([
    ['the next chapter', '<a href="introduction.xhtml"><em>вперёд</em></a>', 'ru/guide/introduction.xhtml', null],
    ['a place in its chapter', '<a href="#part-2"><em>part 2</em></a>', 'ru/guide/index.xhtml#part-2', null],
    ['a web page outside the book', '<a href="https://example.org/"><em>site</em></a>', null, outside],
    // A converter's link to the web page it made beside the book.
    ['a page the book does not hold', '<a href="../../index.html#toc"><em>contents</em></a>', null, notInBook],
    ['a chapter the book does not hold', '<a href="missing.xhtml"><em>gone</em></a>', null, notInBook],
  ])('a press on a link to %s shows it or says why not, and clicks nothing in the frame', async (_case, body, target, hint) => {
    chapter.body.innerHTML = `<p>${body}</p>`;
    chapter.elementFromPoint = () => chapter.querySelector('em');
    const clicks: Event[] = [];
    chapter.addEventListener('click', (event) => clicks.push(event), true);
    render(<EpubReaderView {...props()} />);
    await settle();
    fireEvent(window, new Event('resize'));
    await settle();
    fireEvent.pointerDown(screen.getByRole('group'), { button: 0, isPrimary: true, pointerId: 1, clientX: 20, clientY: 20 });
    await settle();
    if (target) expect(opening.displayed.at(-1)).toBe(target);
    else expect(opening.displayed).toHaveLength(1);
    expect(screen.queryByRole('status')?.textContent ?? null).toBe(hint === null ? null : `${hint}Got it`);
    expect(clicks).toEqual([]);
  });
});
