// Where a page's canvas goes: shown, back to the pool, or emptied, whatever
// becomes of its drawing. The engine is a stand-in; the canvases are real.
import { describe, expect, it, vi } from 'vitest';
import { createRenderScope } from '../renderScope';
import { pageCanvases } from './canvasPool';
import { clearShownPage, drawPage, releasePage, showDrawnPage } from './drawPage';
import { pictureLeftOutEvent } from './pictureLeftOut';
import { fakeDocument, stubCanvasContext, type Outcome } from './testing/fakePdfDocument';

vi.mock('pdfjs-dist', () => ({
  GlobalWorkerOptions: {},
  OutputScale: { pixelRatio: 1 },
  setLayerDimensions: () => undefined,
  Util: { transform: () => [1, 0, 0, 1, 0, 0] },
}));

const layout = { view: { width: 300, height: 0 }, zoom: 1, fitHeight: false };
const pixels = [300, 400] as const;

describe('a page canvas', () => {
  stubCanvasContext();

  it.each<{ outcome: Outcome; shown: boolean }>([
    { outcome: 'finishes', shown: true },
    { outcome: 'is given up', shown: false },
    { outcome: 'fails', shown: false },
  ])('when its drawing $outcome, is shown or goes back to the pool', async ({ outcome, shown }) => {
    const scope = createRenderScope();
    let used: HTMLCanvasElement | null = null;
    const document = fakeDocument(outcome, (canvas) => {
      used = canvas;
      if (outcome === 'is given up') queueMicrotask(scope.cancel);
    });
    const drawn = await drawPage(document, 1, layout, scope).catch(() => null);
    expect(drawn !== null).toBe(shown);
    // The pool hands out a canvas given back before it makes a new one.
    const next = pageCanvases.take(...pixels);
    if (drawn) {
      expect(next).not.toBe(drawn.canvas);
      expect([drawn.canvas.width, drawn.canvas.height]).toEqual(pixels);
    } else {
      expect(next).toBe(used);
    }
    pageCanvases.giveBack(next);
    if (drawn) pageCanvases.giveBack(drawn.canvas);
  });

  it('takes the place of the page’s last canvas, which goes back to the pool, and leaves with its page', async () => {
    const holder = document.createElement('div');
    const textLayer = document.createElement('div');
    const draw = async () => (await drawPage(fakeDocument('finishes', () => {}), 1, layout, createRenderScope()))!;
    const first = await draw();
    showDrawnPage(first, holder, textLayer);
    const second = await draw();
    showDrawnPage(second, holder, textLayer);
    expect([...holder.children]).toEqual([second.canvas]);
    expect(first.canvas.isConnected).toBe(false);
    expect(pageCanvases.take(...pixels)).toBe(first.canvas);
    clearShownPage(holder);
    expect(holder.children).toHaveLength(0);
    expect(pageCanvases.take(...pixels)).toBe(second.canvas);
    pageCanvases.giveBack(first.canvas);
    pageCanvases.giveBack(second.canvas);
  });
});

describe('a picture the engine left out for its size', () => {
  stubCanvasContext();

  it('is told of its own drawing only, on a canvas the pool hands out again', async () => {
    const draw = (leavesOut: boolean) =>
      drawPage(fakeDocument('finishes', (canvas) => leavesOut && canvas.dispatchEvent(new Event(pictureLeftOutEvent))), 1, layout, createRenderScope());
    const left = (await draw(true))!;
    expect(left.pictureLeftOut).toBe(true);
    pageCanvases.giveBack(left.canvas);
    const whole = (await draw(false))!;
    expect(whole.canvas).toBe(left.canvas);
    expect(whole.pictureLeftOut).toBe(false);
    pageCanvases.giveBack(whole.canvas);
  });
});

describe('releasing a page', () => {
  it.each([
    { drawn: [], released: [1], asked: 0, freed: 0 },
    { drawn: [1], released: [1], asked: 2, freed: 1 },
    { drawn: [1], released: [2], asked: 1, freed: 0 },
    { drawn: [1], released: [1, 1], asked: 2, freed: 1 },
    { drawn: [1, 2], released: [1, 2], asked: 4, freed: 2 },
  ])('drawn $drawn, released $released: the engine is asked $asked times and frees $freed pages', async (row) => {
    let freed = 0;
    const document = fakeDocument('finishes', () => {}, () => (freed += 1));
    const getPage = vi.spyOn(document, 'getPage');
    for (const page of row.drawn) {
      const drawn = await drawPage(document, page, layout, createRenderScope());
      pageCanvases.giveBack(drawn!.canvas);
    }
    for (const page of row.released) releasePage(document, page);
    await vi.waitFor(() => expect(freed).toBe(row.freed));
    expect(getPage).toHaveBeenCalledTimes(row.asked);
  });
});
