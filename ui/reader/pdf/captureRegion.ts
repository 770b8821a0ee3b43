// A region of the drawn page as a JPEG picture, at the resolution the page is
// drawn at and never larger than 900 pixels on its longer side.
import type { FractionRect } from '../common/readerTypes';
import { captureSize, captureSource } from './regionGeometry';

const jpegQuality = 0.85;

/** Null when the canvas gives no drawing context. */
export function captureRegion(canvas: HTMLCanvasElement, rect: FractionRect): string | null {
  const source = captureSource(rect, canvas);
  const size = captureSize(source);
  const target = canvas.ownerDocument.createElement('canvas');
  target.width = size.width;
  target.height = size.height;
  const context = target.getContext('2d');
  if (!context) return null;
  context.drawImage(canvas, source.x, source.y, source.width, source.height, 0, 0, size.width, size.height);
  const image = target.toDataURL('image/jpeg', jpegQuality);
  target.width = 0;
  target.height = 0;
  return image;
}
