// A page's text layer as markup, laid out as the engine lays its own. The
// engine makes each of a page's thousands of spans from script, and a span
// made so lives on with its script wrapper until the collector runs, long
// after its page has left the list: the collector does not count the
// elements behind the wrappers, so a long scroll piled up hundreds of
// megabytes of them. Spans parsed from markup have no wrapper and go as soon
// as their layer is emptied. Same spans, styles and attributes as the
// engine's, so its style sheet, the selection and the excerpts read them alike.
import { pageFaces } from './engineFaces';
import { Util, type PageViewport } from 'pdfjs-dist';
import type { TextContent, TextItem, TextStyle } from 'pdfjs-dist/types/src/display/api';

/** Text measured as a canvas measures it, in the language of the document. */
export interface TextMeasure {
  /** Width of `text` in `font` (a CSS font shorthand), in CSS pixels. */
  width(text: string, font: string): number;
  /** Ascent over ascent plus descent of the family's font, or 0 when the engine cannot tell. */
  ascentRatio(family: string): number;
  /** Ascent plus descent of the family's font over its size, or 0 when the engine cannot tell. */
  boxHeight(family: string): number;
}

// The engine's own limits: past this many spans it stops, and it measures ascents at this size.
const maxSpans = 100_000;
const measureFontSize = 30;

interface PageBox {
  pageWidth: number;
  pageHeight: number;
  pageX: number;
  pageY: number;
}

export function escapeMarkup(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

/**
 * The spans of the text layer for `content` at `viewport`. `minFontSize` is the
 * smallest font the browser shows, which the style sheet sets the spans'
 * fonts larger by and shrinks them back from. `drawnFaces`: the engine's own
 * faces of the document that the page's fonts hold loaded (`loadedFaces`); a
 * span whose font is one of them shows its text in it. `lineFaces`: copies of
 * the document's tall faces at a line's height (`lineHeightFaces`), by the
 * family of the face each copies.
 */
export function textLayerMarkup(
  content: TextContent,
  viewport: PageViewport,
  measure: TextMeasure,
  minFontSize = 1,
  drawnFaces: ReadonlySet<string> = new Set(),
  lineFaces: ReadonlyMap<string, string> = new Map(),
): string {
  const { pageWidth, pageHeight, pageX, pageY } = viewport.rawDims as PageBox;
  const pageTransform = [1, 0, 0, -1, -pageX, pageY + pageHeight];
  const scale = viewport.scale * minFontSize;
  const ascents = new Map<string, number>();
  const ascentOf = (family: string, style: TextStyle) => {
    let ratio = ascents.get(family);
    if (ratio === undefined) {
      ratio = measure.ascentRatio(family) || style.ascent || (style.descent ? 1 + style.descent : 0.8);
      ascents.set(family, ratio);
    }
    return ratio;
  };
  const familyOf = ownFaceFirst(measure, drawnFaces, lineFaces);

  const out: string[] = [];
  let open = 0;
  let spans = 0;
  for (const item of content.items) {
    if (!('str' in item)) {
      if (item.type === 'beginMarkedContent' || item.type === 'beginMarkedContentProps') {
        const marked = item as { id?: string; tag?: string };
        const id = marked.id ? ` id="${escapeMarkup(String(marked.id))}"` : '';
        const hidden = marked.tag === 'Artifact' ? ' aria-hidden="true"' : '';
        out.push(`<span class="markedContent"${id}${hidden}>`);
        open += 1;
      } else if (item.type === 'endMarkedContent' && open > 0) {
        out.push('</span>');
        open -= 1;
      }
      continue;
    }
    if (spans >= maxSpans) break;
    spans += 1;
    out.push(spanMarkup(item, content.styles[item.fontName], pageTransform, { pageWidth, pageHeight, scale }, measure, ascentOf, familyOf));
  }
  out.push('</span>'.repeat(open));
  return out.join('');
}

function spanMarkup(
  item: TextItem,
  style: TextStyle | undefined,
  pageTransform: number[],
  page: { pageWidth: number; pageHeight: number; scale: number },
  measure: TextMeasure,
  ascentOf: (family: string, style: TextStyle) => number,
  familyOf: (item: TextItem, fallback: string) => string,
): string {
  const textStyle = style ?? { ascent: 0, descent: 0, vertical: false, fontFamily: 'sans-serif' };
  const fallback = plainFamily(textStyle.fontFamily);
  const family = familyOf(item, fallback);
  const tx = Util.transform(pageTransform, item.transform) as number[];
  let angle = Math.atan2(tx[1]!, tx[0]!);
  if (textStyle.vertical) angle += Math.PI / 2;
  const fontHeight = Math.hypot(tx[2]!, tx[3]!);
  const fontSize = Math.round(fontHeight * 100) / 100;
  const ascent = fontHeight * ascentOf(family, textStyle);
  const left = angle === 0 ? tx[4]! : tx[4]! + ascent * Math.sin(angle);
  const top = angle === 0 ? tx[5]! - ascent : tx[5]! - ascent * Math.cos(angle);
  const declarations = [
    `left: ${((100 * left) / page.pageWidth).toFixed(2)}%`,
    `top: ${((100 * top) / page.pageHeight).toFixed(2)}%`,
    `--font-height: ${fontSize}px`,
    `font-family: ${family}`,
  ];
  const hasText = item.str !== '';
  if (hasText && fontSize !== 0 && scalesText(item)) {
    // Measured at the very size the span is shown at. The engine measures at
    // a size rounded to a few bits, so that nearby sizes share a canvas font,
    // and takes widths to grow in step with the size; where the system hints
    // its fonts (WebKitGTK with fontconfig's hinting) each glyph's advance is
    // a whole pixel, the width grows by steps, and a span stretched from a
    // width measured at a size a little off ended up to a tenth longer or
    // shorter than its text on the canvas.
    const shownSize = fontSize * page.scale;
    const canvasWidth = textStyle.vertical ? item.height : item.width;
    declarations.push(...stretch(item.str, family, family !== fallback, shownSize, (canvasWidth * shownSize) / fontSize, measure));
  }
  if (angle !== 0) declarations.push(`--rotate: ${angle * (180 / Math.PI)}deg`);
  const span = hasText
    ? `<span style="${escapeMarkup(declarations.join('; '))}" role="presentation" dir="${escapeMarkup(item.dir)}">${escapeMarkup(item.str)}</span>`
    : '';
  return item.hasEOL ? `${span}<br role="presentation">` : span;
}

/**
 * The family as a plain list of font names. A document can name the family
 * the engine reports (a font it cannot load keeps the name the document gave
 * it), and inside a style attribute a ";" or a "url(" would add declarations
 * of the document's choosing, where the engine's own layer, which sets the
 * family through the style object, drops such a value.
 */
function plainFamily(family: string): string {
  return /^[\w\s,.'"-]+$/u.test(family) ? family : 'sans-serif';
}

// Large enough that a hinted face's whole-pixel advances are its own to a thousandth.
const exactFontSize = 1000;

/**
 * The declarations that stretch `text` shown at `shownSize` to `canvasWidth`.
 * In the document's own face the glyphs are the canvas's, and the page's
 * spaces (which the face lacks, and a justified line sets each its own width)
 * are what the layer's text misses: its glyphs are stretched only to undo the
 * whole pixels of hinted advances, and the rest goes into its spaces. Else
 * the whole text is stretched alike.
 */
function stretch(text: string, family: string, ownFace: boolean, shownSize: number, canvasWidth: number, measure: TextMeasure): string[] {
  const font = `${shownSize}px ${family}`;
  const width = measure.width(text, font);
  if (!(width > 0)) return [];
  const spaces = text.split(' ').length - 1;
  const glyphs = text.replaceAll(' ', '');
  if (ownFace && spaces > 0 && glyphs !== '') {
    const hinted = measure.width(glyphs, font);
    const exact = (measure.width(glyphs, `${exactFontSize}px ${family}`) * shownSize) / exactFontSize;
    const scale = exact / hinted;
    const spacing = (canvasWidth / scale - width) / spaces / shownSize;
    if (Number.isFinite(scale) && scale > 0 && Number.isFinite(spacing)) return [`--scale-x: ${scale}`, `word-spacing: ${spacing.toFixed(4)}em`];
  }
  return [`--scale-x: ${canvasWidth / width}`];
}

// In ems: the system's CJK faces, the tallest the layer falls back on, are 1.45.
export const tallestLine = 1.5;
// The names the engine gives the faces it loads from a document.
const engineFaceName = /^[\w-]+$/;
// Where the engine puts every glyph of a face it loads: a character of the
// text found there would show whichever glyph the engine happened to put there.
const privateUse = /[\ue000-\uf8ff\u{f0000}-\u{10fffd}]/u;

/**
 * A span's family: the document's own face first, where the page has it. The
 * system face a family falls back on draws brackets, quotation marks and the
 * like with other ink than the document's, so a line's edges lay a few pixels
 * off its glyphs. A character the face lacks shows in the fallback. A face
 * whose box is taller than the fallback's and than a line of text shows in its
 * copy at a line's height where there is one, and is left out where not: the
 * mark of an excerpt is as tall as its face says, and some faces (a Japanese
 * manual's, twice their size) would reach into the lines about it.
 */
function ownFaceFirst(
  measure: TextMeasure,
  drawnFaces: ReadonlySet<string>,
  lineFaces: ReadonlyMap<string, string>,
): (item: TextItem, fallback: string) => string {
  const fits = new Map<string, boolean>();
  const fitting = (face: string | undefined, fallback: string) => {
    if (face === undefined || !engineFaceName.test(face)) return null;
    const own = `"${face}", ${fallback}`;
    let fit = fits.get(own);
    if (fit === undefined) {
      const height = measure.boxHeight(own);
      fit = height > 0 && height <= Math.max(measure.boxHeight(fallback), tallestLine);
      fits.set(own, fit);
    }
    return fit ? own : null;
  };
  return (item, fallback) => {
    const { fontName } = item;
    if (!drawnFaces.has(fontName) || privateUse.test(item.str)) return fallback;
    return fitting(fontName, fallback) ?? fitting(lineFaces.get(fontName), fallback) ?? fallback;
  };
}

/**
 * The families of the faces the page's fonts hold loaded. The engine adds
 * each face of a document that a drawing needs, named as the fonts of its
 * text content are, and takes them away with the document.
 */
export function loadedFaces(fonts: FontFaceSet | undefined = globalThis.document?.fonts): Set<string> {
  return new Set(pageFaces(fonts).flatMap(({ face, family }) => (face.status === 'loaded' ? [family] : [])));
}

/** Whether the engine stretches the span to the width the page gives its text. */
function scalesText(item: TextItem): boolean {
  if (item.str.length > 1) return true;
  if (item.str === ' ' || item.transform[0] === item.transform[3]) return false;
  const x = Math.abs(item.transform[0] as number);
  const y = Math.abs(item.transform[3] as number);
  return x !== y && Math.max(x, y) / Math.min(x, y) > 1.5;
}

const contexts = new Map<string, CanvasRenderingContext2D>();

/** The measures of a canvas in the document, which takes the language's fonts as the engine's does. */
export function canvasTextMeasure(lang: string | null): TextMeasure {
  const key = lang ?? '';
  let context = contexts.get(key);
  if (!context) {
    const canvas = document.createElement('canvas');
    // The page's own spacing must not reach what is measured.
    canvas.style.cssText = 'position:absolute;top:0;left:0;width:0;height:0;display:none;letter-spacing:normal;word-spacing:normal';
    canvas.lang = key;
    document.body.append(canvas);
    const made = canvas.getContext('2d', { alpha: false, willReadFrequently: true });
    if (!made) return { width: () => 0, ascentRatio: () => 0, boxHeight: () => 0 };
    context = made;
    contexts.set(key, context);
  }
  const ctx = context;
  // Setting the font parses it again, and most spans of a page share one.
  let font = '';
  const useFont = (wanted: string) => {
    if (wanted !== font) ctx.font = font = wanted;
  };
  const fontBox = (family: string) => {
    useFont(`${measureFontSize}px ${family}`);
    const metrics = ctx.measureText('');
    return { ascent: metrics.fontBoundingBoxAscent || 0, descent: Math.abs(metrics.fontBoundingBoxDescent || 0) };
  };
  return {
    width(text, wanted) {
      useFont(wanted);
      return ctx.measureText(text).width;
    },
    ascentRatio(family) {
      const { ascent, descent } = fontBox(family);
      return ascent ? ascent / (ascent + descent) : 0;
    },
    boxHeight(family) {
      const { ascent, descent } = fontBox(family);
      return (ascent + descent) / measureFontSize;
    },
  };
}
