import { afterEach, describe, expect, it, vi } from 'vitest';
import { absentImage, keptInCopy, withOutsideResourcesAbsent, withPinnedFontSizes, withUnsplitBlocks } from './captureAdjustments';
import { outputSize, renderPixelRatio, validGeometry } from './captureEpubRegion';
import { captureTimeoutMs, raceCapture, ScreenshotTimeoutError } from './captureRace';

const box = (width: number, height: number) => ({ width, height }) as DOMRect;

describe('capture geometry and size', () => {
  it.each([
    [{ x: 0, y: 0, width: 1.0000005, height: 1 }, true],
    [{ x: 0.5, y: 0, width: 0.50001, height: 1 }, false],
    [{ x: 0, y: 0, width: 0, height: 0.5 }, false],
    [{ x: -0.1, y: 0, width: 0.5, height: 0.5 }, false],
    [{ x: 0, y: Number.NaN, width: 0.5, height: 0.5 }, false],
  ])('a rectangle %j is valid: %s', (rect, valid) => {
    expect(validGeometry(box(800, 600), rect, box(700, 500))).toBe(valid);
  });

  it('needs a frame and a body with a size', () => {
    const rect = { x: 0, y: 0, width: 0.5, height: 0.5 };
    expect(validGeometry(box(0, 600), rect, box(700, 500))).toBe(false);
    expect(validGeometry(box(800, 600), rect, box(700, Number.POSITIVE_INFINITY))).toBe(false);
  });

  it('never enlarges a crop and keeps its longer side at 900 px', () => {
    expect(outputSize(1200, 600)).toEqual({ width: 900, height: 450 });
    expect(outputSize(300, 200)).toEqual({ width: 300, height: 200 });
    expect(outputSize(0.2, 0.2)).toEqual({ width: 1, height: 1 });
  });

  it('renders at a pixel ratio of at most 2, and 1 when none is reported', () => {
    expect(renderPixelRatio(3)).toBe(2);
    expect(renderPixelRatio(1.5)).toBe(1.5);
    expect(renderPixelRatio(undefined)).toBe(1);
  });
});

describe('raceCapture', () => {
  afterEach(() => vi.useRealTimers());

  it('gives up on a render that never ends after 30 s', async () => {
    vi.useFakeTimers();
    const waiting = raceCapture(new Promise<never>(() => undefined), null);
    const failed = expect(waiting).rejects.toBeInstanceOf(ScreenshotTimeoutError);
    await vi.advanceTimersByTimeAsync(captureTimeoutMs);
    await failed;
  });

  it('ends at once when its signal is aborted, before or during the render', async () => {
    const controller = new AbortController();
    const waiting = raceCapture(new Promise<never>(() => undefined), controller.signal);
    controller.abort();
    await expect(waiting).rejects.toMatchObject({ name: 'AbortError', message: 'Screenshot cancelled' });
    await expect(raceCapture(Promise.resolve(1), controller.signal)).rejects.toMatchObject({ name: 'AbortError' });
  });

  it('passes the render through', async () => {
    await expect(raceCapture(Promise.resolve('canvas'), new AbortController().signal)).resolves.toBe('canvas');
  });
});

function chapter(): HTMLElement {
  // A frame's document, as the reader's: it has a window to compute styles in.
  const frame = document.createElement('iframe');
  document.body.append(frame);
  const body = frame.contentDocument!.body;
  body.innerHTML =
    `<p style="font-size: 12px !important" onclick="steal()">text</p>` +
    `<img id="remote" src="https://example.com/a.png" srcset="https://example.com/b.png 2x" onerror="steal()">` +
    `<img id="own" src="data:image/png;base64,AAAA" onload="steal()">` +
    `<video id="video" poster="https://example.com/poster.png"></video>` +
    `<svg><image id="svg" href="https://example.com/c.png"></image></svg>`;
  body.setAttribute('onload', 'steal()');
  return body;
}

// The engine writes a style attribute back with a closing semicolon.
function snapshot(body: HTMLElement): string {
  return body.outerHTML.replace(/;"/g, '"');
}

describe('capture adjustments', () => {
  it('take away event handlers and outside pictures while the copy is made, and put them back', async () => {
    const body = chapter();
    const before = snapshot(body);
    const seen = await withOutsideResourcesAbsent(body, async () => {
      const remote = body.querySelector('#remote')!;
      return {
        handlers: Array.from(body.querySelectorAll('*'))
          .concat(body)
          .flatMap((element) => Array.from(element.attributes).filter((attribute) => attribute.name.startsWith('on'))).length,
        remote: [remote.getAttribute('src'), remote.getAttribute('srcset')],
        own: body.querySelector('#own')!.getAttribute('src'),
        poster: body.querySelector('#video')!.getAttribute('poster'),
        svg: body.querySelector('#svg')!.getAttribute('href'),
      };
    });
    expect(seen).toEqual({
      handlers: 0,
      remote: [absentImage, null],
      own: 'data:image/png;base64,AAAA',
      poster: absentImage,
      svg: absentImage,
    });
    expect(snapshot(body)).toBe(before);
  });

  it('restore the page when the render fails', async () => {
    const body = chapter();
    const before = snapshot(body);
    const failing = () =>
      withOutsideResourcesAbsent(body, () =>
        withUnsplitBlocks(body, () =>
          withPinnedFontSizes(body, () => {
            expect(snapshot(body)).not.toBe(before);
            return Promise.reject(new Error('render failed'));
          }),
        ),
      );
    await expect(failing()).rejects.toThrow('render failed');
    expect(snapshot(body)).toBe(before);
  });

  it('leave out of the copy what draws nothing and could load something', () => {
    const document = new DOMParser().parseFromString('<p>x</p>', 'text/html');
    const kept = ['script', 'source', 'link', 'meta', 'p', 'img'].map((name) => keptInCopy(document.createElement(name)));
    expect(kept).toEqual([false, false, false, false, true, true]);
    expect(keptInCopy(document.createTextNode('x'))).toBe(true);
  });
});
