// Copies of a document's tall faces, as tall as a line of text. Some faces
// say they are twice their size (a Japanese manual's), and a span and the
// mark of an excerpt are as tall as their face says: the text layer leaves
// such a face out, and its lines show in a system face whose glyphs begin a
// few pixels off the canvas's. Where the engine lets a face's metrics be set
// (ascent, descent and line gap overrides), a copy of the face with the
// height of a line shows the document's own glyphs with a line's box.
import type { PDFPageProxy } from 'pdfjs-dist';
import { pageFaces } from './engineFaces';
import { tallestLine, type TextMeasure } from './textLayerMarkup';

/** Whether the engine sets a face's ascent and descent where its font file says otherwise. */
export function metricsOverridable(face: { prototype: object } | undefined = globalThis.FontFace): boolean {
  return face !== undefined && 'ascentOverride' in face.prototype && 'descentOverride' in face.prototype && 'lineGapOverride' in face.prototype;
}

/** The part of a document's face the layer reads: the engine keeps its file only where asked to. */
interface EngineFace {
  loadedName: string;
  data: Uint8Array<ArrayBuffer> | undefined;
  /** The document's own ascent and descent of the font (descent below 0), in ems. */
  ascent?: number;
  descent?: number;
  cssFontInfo?: unknown;
  clearData(): void;
}

function isEngineFace(value: unknown): value is EngineFace {
  return typeof value === 'object' && value !== null && 'loadedName' in value && 'clearData' in value && typeof value.clearData === 'function';
}

/** A copy's family beside the face it copies. */
const copyName = (family: string) => `${family}_line`;

// The copies shown, by the family of the face each copies. A document's faces
// are named for the document and stay unique while the page lives.
const copies = new Map<string, FontFace>();

/**
 * The copies at a line's height of the tall faces the page's document holds
 * loaded, by the family of the face each copies. Every face's file is let go
 * of once looked at: the engine keeps them only for this (see `pdfOpenOptions`).
 */
export async function lineHeightFaces(
  page: Pick<PDFPageProxy, 'commonObjs'>,
  measure: TextMeasure,
  fonts: FontFaceSet | undefined = globalThis.document?.fonts,
): Promise<Map<string, string>> {
  if (!metricsOverridable() || !fonts) return new Map();
  dropLeftCopies(fonts);
  const made: Promise<unknown>[] = [];
  for (const [, font] of page.commonObjs) {
    if (!isEngineFace(font)) continue;
    const { loadedName, data } = font;
    // A face the engine names as the document does (forms' own fonts) is not one the layer shows.
    if (data && !font.cssFontInfo && !copies.has(loadedName) && measure.boxHeight(`"${loadedName}"`) > tallestLine) {
      const copy = lineHeightCopy(loadedName, data, ascentShare(font) ?? measure.ascentRatio(`"${loadedName}"`));
      if (copy) {
        fonts.add(copy);
        copies.set(loadedName, copy);
        made.push(copy.load().catch(() => undefined));
      }
    }
    font.clearData();
  }
  await Promise.all(made);
  const shown = new Map<string, string>();
  for (const [family, copy] of copies) if (copy.status === 'loaded') shown.set(family, copyName(family));
  return shown;
}

/**
 * The ascent's share of a line as the document gives it. A tall face's own
 * metrics come from the box of all its glyphs, which sets its text's baseline
 * well below the middle of its ideographs' squares.
 */
function ascentShare({ ascent, descent }: EngineFace): number | null {
  if (!(typeof ascent === 'number' && typeof descent === 'number' && ascent > 0 && descent <= 0)) return null;
  return ascent / (ascent - descent);
}

/** The face of `data` named beside `family`, one em tall, its ascent the same share of it as the face's own. */
function lineHeightCopy(family: string, data: Uint8Array<ArrayBuffer>, ascentShare: number): FontFace | null {
  const ascent = ascentShare > 0 && ascentShare < 1 ? ascentShare : 0.8;
  const percent = (share: number) => `${(share * 100).toFixed(2)}%`;
  try {
    return new FontFace(copyName(family), data, {
      ascentOverride: percent(ascent),
      descentOverride: percent(1 - ascent),
      lineGapOverride: '0%',
    });
  } catch {
    return null;
  }
}

/** Takes away the copies of faces that left with their document. */
export function dropLeftCopies(fonts: FontFaceSet | undefined = globalThis.document?.fonts): void {
  if (copies.size === 0) return;
  const present = new Set(pageFaces(fonts).map(({ family }) => family));
  for (const [family, copy] of copies) {
    if (present.has(family)) continue;
    fonts?.delete(copy);
    copies.delete(family);
  }
}
