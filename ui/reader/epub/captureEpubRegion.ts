// An image excerpt of an EPUB page: the frame's body rendered to a canvas,
// the region cut out, at most 900 px on its longer side, as a JPEG.
import { translate } from '../../l10n';
import type { FractionRect } from '../common/readerTypes';
import {
  keptInCopy,
  withInlinedImages,
  withUnboundPrefixesHidden,
  withOutsideResourcesAbsent,
  withPinnedFontSizes,
  withUnsplitBlocks,
} from './captureAdjustments';
import { captureAbortError, raceCapture } from './captureRace';

export interface EpubCapture {
  image: string;
  layout: { width: number; height: number };
}

const maximumSide = 900;
const jpegPattern = /^data:image\/jpeg;base64,[A-Za-z0-9+/]+=*$/;
const leftOutOfCopy = new Set(['height', 'block-size', 'font-size', 'orphans', 'widows']);

function fail(key: string): never {
  throw new Error(translate(key));
}

function finite(...values: number[]): boolean {
  return values.every(Number.isFinite);
}

export function validGeometry(frame: DOMRect, rect: FractionRect, body: DOMRect): boolean {
  if (!finite(frame.width, frame.height) || frame.width <= 0 || frame.height <= 0) return false;
  if (!finite(rect.x, rect.y, rect.width, rect.height)) return false;
  if (rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0) return false;
  if (rect.x + rect.width > 1.000001 || rect.y + rect.height > 1.000001) return false;
  return finite(body.width, body.height) && body.width > 0 && body.height > 0;
}

export function renderPixelRatio(devicePixelRatio: number | undefined): number {
  return Math.min(2, devicePixelRatio || 1);
}

/** Output size of a crop: never enlarged, the longer side at most 900 px. */
export function outputSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, maximumSide / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

let renderer: Promise<typeof import('html-to-image')> | undefined;

export async function captureEpubRegion(
  frame: HTMLIFrameElement,
  rect: FractionRect,
  signal?: AbortSignal | null,
): Promise<EpubCapture> {
  if (signal?.aborted) throw captureAbortError();
  const document = frame.contentDocument;
  const body = document?.body;
  if (!document || !body || !document.documentElement || !document.defaultView) fail('app.a11bf8c1cf96');
  const frameBox = frame.getBoundingClientRect();
  const bodyBox = body.getBoundingClientRect();
  if (!validGeometry(frameBox, rect, bodyBox)) fail('app.73e5735d3abf');

  const computed = document.defaultView.getComputedStyle(body);
  const includeStyleProperties: string[] = [];
  for (let index = 0; index < computed.length; index += 1) {
    const name = computed[index];
    if (!leftOutOfCopy.has(name)) includeStyleProperties.push(name);
  }
  renderer ??= import('html-to-image');
  const { toCanvas } = await renderer;
  const render = () =>
    raceCapture(
      toCanvas(body, {
        backgroundColor: '#ffffff',
        pixelRatio: renderPixelRatio(window.devicePixelRatio),
        cacheBust: false,
        skipFonts: true,
        width: frameBox.width,
        height: frameBox.height,
        style: {
          width: `${bodyBox.width}px`,
          height: `${bodyBox.height}px`,
          margin: '0',
          overflow: 'visible',
          position: 'relative',
          left: `${bodyBox.left}px`,
          top: `${bodyBox.top}px`,
        },
        includeStyleProperties,
        filter: keptInCopy,
        // A backstop: whatever address was missed, nothing leaves the app's own origin.
        fetchRequestInit: { mode: 'same-origin', credentials: 'same-origin' },
      }),
      signal,
    );
  const canvas = await withOutsideResourcesAbsent(body, () =>
    withUnboundPrefixesHidden(body, () =>
      withInlinedImages(body, () => withUnsplitBlocks(body, () => withPinnedFontSizes(body, render))),
    ),
  );
  if (!canvas.width || !canvas.height) fail('app.ccfcb746510c');

  const sx = canvas.width / frameBox.width;
  const sy = canvas.height / frameBox.height;
  const left = rect.x * frameBox.width * sx;
  const top = rect.y * frameBox.height * sy;
  const width = rect.width * frameBox.width * sx;
  const height = rect.height * frameBox.height * sy;
  const size = outputSize(width, height);
  const output = window.document.createElement('canvas');
  output.width = size.width;
  output.height = size.height;
  const context = output.getContext('2d');
  if (!context) fail('app.0574055c3f7c');
  context.drawImage(canvas, left, top, width, height, 0, 0, size.width, size.height);
  const image = output.toDataURL('image/jpeg', 0.85);
  if (!jpegPattern.test(image)) fail('app.277c4f6fe13e');
  return { image, layout: { width: frameBox.width, height: frameBox.height } };
}
