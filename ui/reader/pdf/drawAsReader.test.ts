// The top book's page drawn ahead at the reader's size: the size taken from
// the reader's page area as laid out (inside its padding), the page laid out
// in that area, and nothing of it left afterwards, whatever became of the
// drawing. The engine is a stand-in; the canvases and elements are real.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { TextContent } from 'pdfjs-dist/types/src/display/api';
import { createRenderScope } from '../../documents/renderScope';
import { pageCanvases } from '../../documents/pdf/canvasPool';
import { drawAsReader, type MountReaderArea } from './drawAsReader';
import { fakeDocument, stubCanvasContext, type Outcome } from '../../documents/pdf/testing/fakePdfDocument';

vi.mock('pdfjs-dist', () => ({
  GlobalWorkerOptions: {},
  OutputScale: { pixelRatio: 1 },
  setLayerDimensions: () => undefined,
  Util: { transform: () => [1, 0, 0, 1, 0, 0] },
}));

const noText = { items: [], styles: {}, lang: null } as unknown as TextContent;

/** A page area of `width` × `height` with 16 px of padding around, as the reader's has; notes what was asked of it. */
function readerArea(width: number, height: number) {
  const seen = { areaClass: '', removed: false, laidOut: [] as string[] };
  let area: HTMLElement | undefined;
  const mount: MountReaderArea = (areaClass) => {
    seen.areaClass = areaClass;
    const holder = document.createElement('div');
    area = document.createElement('div');
    area.style.padding = '16px';
    Object.defineProperty(area, 'clientWidth', { value: width + 32 });
    Object.defineProperty(area, 'clientHeight', { value: height + 32 });
    holder.append(area);
    document.body.append(holder);
    return {
      area,
      remove: () => {
        seen.removed = true;
        holder.remove();
      },
    };
  };
  // What was in the area when the text layer's box was read, as the page's size.
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const page = this.closest('.pdf-page') as HTMLElement | null;
    if (this.classList.contains('textLayer') && page && area?.contains(page)) {
      seen.laidOut.push(`${page.style.width} × ${page.style.height}, canvas ${page.querySelector('canvas')?.width}`);
    }
    return new DOMRect();
  });
  return { mount, seen };
}

afterEach(() => vi.restoreAllMocks());

describe("the top book's page drawn at the reader's size", () => {
  stubCanvasContext();

  it.each([
    // The page of 300 × 400 points fits the height of a tall area…
    { area: [450, 800], page: '450px × 600px', pixels: [450, 600] },
    // …and the width of a wide one, never larger than three times its size.
    { area: [900, 200], page: '150px × 200px', pixels: [150, 200] },
    { area: [2000, 2000], page: '900px × 1200px', pixels: [900, 1200] },
  ])('in an area of $area draws $pixels pixels, lays the page out at $page, then keeps nothing', async ({ area, page, pixels }) => {
    const { mount, seen } = readerArea(area[0]!, area[1]!);
    let drawnOn: number[] = [];
    let canvas: HTMLCanvasElement | undefined;
    const document = fakeDocument('finishes', (used) => {
      canvas = used;
      drawnOn = [used.width, used.height];
    });
    const spares = pageCanvases.spares;
    await drawAsReader(mount)(document, 1, noText, createRenderScope());
    expect(seen.areaClass).toBe('pdf-scroll');
    expect(drawnOn).toEqual(pixels);
    expect(seen.laidOut).toEqual([`${page}, canvas ${pixels[0]}`]);
    expect(seen.removed).toBe(true);
    expect(window.document.querySelector('.pdf-page')).toBeNull();
    // Its canvas is emptied, not kept as a spare.
    expect([canvas?.width, canvas?.height, canvas?.isConnected]).toEqual([0, 0, false]);
    expect(pageCanvases.spares).toBe(spares);
  });

  // Either goes on to the warm-up, which keeps it to itself.
  it.each<{ outcome: Outcome; failure: string }>([
    { outcome: 'is given up', failure: 'cancelled' },
    { outcome: 'fails', failure: 'broken page' },
  ])('a drawing that $outcome lays nothing out and takes its copy of the area out', async ({ outcome, failure }) => {
    const { mount, seen } = readerArea(450, 800);
    const scope = createRenderScope();
    const document = fakeDocument(outcome, () => {
      if (outcome === 'is given up') queueMicrotask(scope.cancel);
    });
    await expect(drawAsReader(mount)(document, 1, noText, scope)).rejects.toThrow(failure);
    expect(seen.laidOut).toEqual([]);
    expect(seen.removed).toBe(true);
    expect(window.document.querySelector('.pdf-page')).toBeNull();
  });
});
