// A page's text layer as markup, laid out as the engine lays its own. The
// engine makes each of a page's thousands of spans from script, and a span
// made so lives on with its script wrapper until the collector runs, long
// after its page has left the list: the collector does not count the
// elements behind the wrappers, so a long scroll piled up hundreds of
// megabytes of them. Spans parsed from markup have no wrapper and go as soon
// as their layer is emptied. Same spans, styles and attributes as the
// engine's, so its style sheet, the selection and the excerpts read them alike.
import { Util, type PageViewport } from 'pdfjs-dist';
import type { TextContent, TextItem, TextStyle } from 'pdfjs-dist/types/src/display/api';

/** Text measured as a canvas measures it, in the language of the document. */
export interface TextMeasure {
  /** Width of `text` in `font` (a CSS font shorthand), in CSS pixels. */
  width(text: string, font: string): number;
  /** Ascent over ascent plus descent of the family's font, or 0 when the engine cannot tell. */
  ascentRatio(family: string): number;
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
 * fonts larger by and shrinks them back from.
 */
export function textLayerMarkup(content: TextContent, viewport: PageViewport, measure: TextMeasure, minFontSize = 1): string {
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
    out.push(spanMarkup(item, content.styles[item.fontName], pageTransform, { pageWidth, pageHeight, scale }, measure, ascentOf));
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
): string {
  const textStyle = style ?? { ascent: 0, descent: 0, vertical: false, fontFamily: 'sans-serif' };
  const family = plainFamily(textStyle.fontFamily);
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
    const width = measure.width(item.str, `${shownSize}px ${family}`);
    const canvasWidth = textStyle.vertical ? item.height : item.width;
    if (width > 0) declarations.push(`--scale-x: ${(canvasWidth * shownSize) / (width * fontSize)}`);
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
    if (!made) return { width: () => 0, ascentRatio: () => 0 };
    context = made;
    contexts.set(key, context);
  }
  const ctx = context;
  // Setting the font parses it again, and most spans of a page share one.
  let font = '';
  const useFont = (wanted: string) => {
    if (wanted !== font) ctx.font = font = wanted;
  };
  return {
    width(text, wanted) {
      useFont(wanted);
      return ctx.measureText(text).width;
    },
    ascentRatio(family) {
      useFont(`${measureFontSize}px ${family}`);
      const metrics = ctx.measureText('');
      const ascent = metrics.fontBoundingBoxAscent;
      const descent = Math.abs(metrics.fontBoundingBoxDescent);
      return ascent ? ascent / (ascent + descent) : 0;
    },
  };
}
