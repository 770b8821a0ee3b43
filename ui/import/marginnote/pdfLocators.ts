// Where a PDF note lies: MarginNote's highlight rectangles (or its start and
// end points) in PDF space, carried through the page's viewport into
// fractions of the page measured from its top left corner.
import type { PDFDocumentProxy } from 'pdfjs-dist';
import type { MapNode, PdfLocator } from '../../store/types';
import type { PlistValue } from './binaryPlist';
import { resolveKeyedArchive } from './keyedArchive';
import { captureArea } from './areaCapture';
import { numberOf, textOf, type CellValue, type NoteRow } from './noteFields';

export type Rect = [x: number, y: number, width: number, height: number];
export type Transform = readonly [number, number, number, number, number, number];
type PageRect = PdfLocator['rects'][number];

const plainNumber = /-?\d+(?:\.\d+)?/g;

/** "{{x, y}, {width, height}}": exactly four numbers, no exponents. */
export function parseRectText(value: unknown): Rect | undefined {
  if (typeof value !== 'string') return undefined;
  const numbers = value.match(plainNumber);
  if (!numbers || numbers.length !== 4) return undefined;
  return numbers.map(Number) as Rect;
}

function isRecord(value: PlistValue | undefined): value is Record<string, PlistValue> {
  return typeof value === 'object' && value !== null && !Array.isArray(value) && !(value instanceof Uint8Array);
}

export function highlightRectsOnPage(highlights: PlistValue, page: number): Rect[] {
  if (!Array.isArray(highlights)) return [];
  const rects: Rect[] = [];
  for (const highlight of highlights) {
    if (!isRecord(highlight) || !Array.isArray(highlight.textSelLst)) continue;
    for (const selection of highlight.textSelLst) {
      if (!isRecord(selection)) continue;
      const rect = parseRectText(selection.rect);
      const pageNo = selection.pageNo;
      const onPage = typeof pageNo === 'number' || typeof pageNo === 'string' ? numberOf(pageNo) === page : false;
      if (rect && onPage) rects.push(rect);
    }
  }
  return rects;
}

function pointOf(value: CellValue | undefined): number[] {
  return textOf(value).split(',').map((part) => (part.trim() === '' ? Number.NaN : Number(part)));
}

/** The box between the start and end points, when both are two finite numbers. */
export function rectFromPoints(start: CellValue | undefined, end: CellValue | undefined): Rect | undefined {
  const from = pointOf(start);
  const to = pointOf(end);
  if (from.length !== 2 || to.length !== 2 || ![...from, ...to].every(Number.isFinite)) return undefined;
  const [x1, y1] = from as [number, number];
  const [x2, y2] = to as [number, number];
  return [Math.min(x1, x2), Math.min(y1, y2), Math.abs(x2 - x1), Math.abs(y2 - y1)];
}

/** The rect's bounding box through the viewport's transform, as page fractions; none when empty. */
export function pageFractions([x, y, width, height]: Rect, transform: Transform, size: { width: number; height: number }): PageRect | undefined {
  const [a, b, c, d, e, f] = transform;
  const corners = [
    [x, y],
    [x + width, y],
    [x, y + height],
    [x + width, y + height],
  ].map(([px, py]) => [a * px! + c * py! + e, b * px! + d * py! + f] as const);
  const xs = corners.map(([cx]) => cx);
  const ys = corners.map(([, cy]) => cy);
  const left = Math.min(...xs);
  const top = Math.min(...ys);
  const box = { x: left / size.width, y: top / size.height, width: (Math.max(...xs) - left) / size.width, height: (Math.max(...ys) - top) / size.height };
  return box.width === 0 || box.height === 0 ? undefined : box;
}

/** Sets the note's locator, and the picture of its area when it captured one instead of text. */
export async function attachPdfLocator(pdf: PDFDocumentProxy, row: NoteRow, node: MapNode): Promise<void> {
  const pageNumber = numberOf(row.ZSTARTPAGE);
  if (!Number.isInteger(pageNumber) || pageNumber < 1 || pageNumber > pdf.numPages) return;
  const page = await pdf.getPage(pageNumber);
  try {
    const viewport = page.getViewport({ scale: 1 });
    const highlights = row.ZHIGHLIGHTS;
    let rects = highlights instanceof Uint8Array ? highlightRectsOnPage(resolveKeyedArchive(highlights), pageNumber) : [];
    if (rects.length === 0) {
      const fromPoints = rectFromPoints(row.ZSTARTPOS, row.ZENDPOS);
      rects = fromPoints ? [fromPoints] : [];
    }
    const transform = viewport.transform as unknown as Transform;
    const pageRects = rects.flatMap((rect) => pageFractions(rect, transform, viewport) ?? []);
    node.locator = { kind: 'pdf', page: pageNumber, rects: pageRects };
    if (textOf(row.ZHIGHLIGHT_TEXT) === '' && pageRects.length > 0 && typeof window !== 'undefined') {
      node.image = await captureArea(page, pageRects[0]!);
    }
  } finally {
    page.cleanup();
  }
}
