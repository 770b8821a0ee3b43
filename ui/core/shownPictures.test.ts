import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hugePng, pictureUrl } from '../../e2e/fixtures/huge-pictures.mjs';
import { forgetShownPictures, shownPicture, shownPictureNow, shownPicturesBudget } from './shownPictures';

const box = { width: 612, height: 420 };
const svg = `data:image/svg+xml,${encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="90000" height="90000"/>')}`;

/** The engine's decoder, held until the test lets each picture go. */
function fakeDecoder() {
  const decodes: { width: number; height: number; finish: () => void; fail: () => void; closed: boolean }[] = [];
  vi.stubGlobal('createImageBitmap', (_blob: Blob, options: ImageBitmapOptions) =>
    new Promise((resolve, reject) => {
      const decode = {
        width: options.resizeWidth!,
        height: options.resizeHeight!,
        closed: false,
        finish: () => resolve({ close: () => (decode.closed = true) }),
        fail: () => reject(new Error('The source image could not be decoded.')),
      };
      decodes.push(decode);
    }),
  );
  return decodes;
}

let copyLength = 100;
beforeEach(() => {
  copyLength = 100;
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ drawImage: () => undefined } as unknown as RenderingContext);
  vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockImplementation(function (this: HTMLCanvasElement) {
    return `data:image/png;base64,${this.width}x${this.height}`.padEnd(copyLength, 'A');
  });
});
afterEach(() => {
  forgetShownPictures();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** Lets the page's promises and fetches of data URLs run. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

describe('a picture shown in a box', () => {
  it.each([
    ['a picture that fits', pictureUrl(hugePng(612, 300)), 'itself'],
    ['an SVG of any declared size', svg, 'itself'],
    ['a picture past the bound of pixels', pictureUrl(hugePng()), 'a placeholder'],
    ['a picture larger than the box', pictureUrl(hugePng(8192, 8192)), 'nothing yet'],
  ])('%s shows %s at once', (_name, url, shown) => {
    const now = shownPictureNow(url, box);
    expect(now === undefined ? 'nothing yet' : now.url === url ? 'itself' : now.url === null ? 'a placeholder' : now.url).toBe(shown);
  });

  it('is decoded one picture at a time, each straight to its box, and its bitmap let go', async () => {
    const decodes = fakeDecoder();
    const pictures = [pictureUrl(hugePng(8192, 8192)), pictureUrl(hugePng(8192, 4096)), pictureUrl(hugePng(1000, 8192))];
    const shown = pictures.map((picture) => shownPicture(picture, box));
    await settle();
    expect(decodes.map(({ width, height }) => [width, height])).toEqual([[420, 420]]);
    decodes[0]!.finish();
    await settle();
    expect(decodes.map(({ width, height }) => [width, height])).toEqual([[420, 420], [612, 306]]);
    decodes[1]!.fail();
    await settle();
    decodes[2]!.finish();
    expect(await Promise.all(shown)).toEqual([
      { url: 'data:image/png;base64,420x420'.padEnd(100, 'A') },
      { url: null },
      { url: 'data:image/png;base64,51x420'.padEnd(100, 'A') },
    ]);
    expect(decodes.map((decode) => decode.closed)).toEqual([true, false, true]);
    expect(shownPictureNow(pictures[0]!, box)).toEqual({ url: 'data:image/png;base64,420x420'.padEnd(100, 'A') });
  });

  it('is made once while its copy is kept, and the copies met longest ago go past the budget', async () => {
    const decodes = fakeDecoder();
    copyLength = shownPicturesBudget / 2 - 30_000;
    const [first, second, third] = [pictureUrl(hugePng(8192, 8192)), pictureUrl(hugePng(8000, 8000)), pictureUrl(hugePng(7000, 7000))];
    const make = async (picture: string) => {
      const making = shownPicture(picture, box);
      await settle();
      decodes.at(-1)!.finish();
      return making;
    };
    await make(first);
    await make(second);
    await shownPicture(first, box);
    expect(decodes).toHaveLength(2);
    // The first was met again after the second: the second goes.
    await make(third);
    expect(shownPictureNow(first, box)).toBeDefined();
    expect(shownPictureNow(second, box)).toBeUndefined();
    expect(shownPictureNow(third, box)).toBeDefined();
  });
});
