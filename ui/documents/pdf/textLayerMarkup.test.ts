// The text layer parsed from markup against the engine's own text layer, span
// by span, on pages of real PDFs (Latin, Chinese, and text at an angle made
// here), so that the selection and the excerpts find the same text at the
// same places. Canvas measures are a stand-in shared by both: jsdom has none.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { PDFDocumentProxy } from 'pdfjs-dist';
import type { TextItem } from 'pdfjs-dist/types/src/display/api';
import { makeRealDocuments, type RealDocuments } from '../../import/testing/realDocuments';
import { dropLeftCopies, lineHeightFaces } from './lineHeightFaces';
import { escapeMarkup, loadedFaces, textLayerMarkup, type TextMeasure } from './textLayerMarkup';

vi.mock('pdfjs-dist', () => import('pdfjs-dist/legacy/build/pdf.mjs'));

// Widths that depend on the text, the size and the family, as a canvas's do:
// a document's own face (the engine names them "g_…") first in the list is narrower.
const glyphWidth = (font: string) => {
  const size = Number(/([\d.]+)px/.exec(font)?.[1] ?? 10);
  if (font.includes('"g_')) return size * 0.47;
  return size * (font.includes('monospace') ? 0.6 : 0.52);
};
const ascentOf = (family: string) => (family.includes('serif') ? 0.75 : 0.82);

class StandInContext {
  font = '10px sans-serif';
  constructor(readonly canvas: HTMLCanvasElement) {}
  measureText(text: string) {
    const size = Number(/([\d.]+)px/.exec(this.font)?.[1] ?? 10);
    const ascent = ascentOf(this.font);
    return {
      width: text.length * glyphWidth(this.font),
      fontBoundingBoxAscent: size * ascent,
      fontBoundingBoxDescent: -size * (1 - ascent),
    };
  }
}

// A document's face "g_…_tall" has a box taller than the system's.
const boxHeight = (family: string) => (/^"g_\w*tall"/.test(family) ? 1.9 : 1.15);

const standIn: TextMeasure = {
  width: (text, font) => text.length * glyphWidth(font),
  ascentRatio: (family) => ascentOf(family),
  boxHeight,
};

const watched = ['left', 'top', '--font-height', 'font-family', '--scale-x', '--rotate'];

// The layer measures at the size the span is shown at where the engine
// measures at one near it: with widths in step with the size, the same stretch
// but for its last digits.
const shownValue = (name: string, value: string) => (name === '--scale-x' && value ? Number(value).toPrecision(12) : value);

/** Every element of the layer as its tag, attributes that matter, styles and own text. */
function describeLayer(layer: HTMLElement) {
  return [...layer.querySelectorAll('*')].map((element) => {
    const { style } = element as HTMLElement;
    return {
      tag: element.tagName,
      className: element.className,
      role: element.getAttribute('role'),
      dir: element.getAttribute('dir'),
      id: element.id,
      hidden: element.getAttribute('aria-hidden'),
      parent: element.parentElement === layer ? 'layer' : element.parentElement?.className,
      text: element.children.length === 0 ? element.textContent : null,
      styles: Object.fromEntries(watched.map((name) => [name, shownValue(name, style.getPropertyValue(name))])),
    };
  });
}

let documents: RealDocuments;
let pdfjs: typeof import('pdfjs-dist/legacy/build/pdf.mjs');
const open: PDFDocumentProxy[] = [];

beforeAll(async () => {
  documents = makeRealDocuments('pdf');
  pdfjs = await import('pdfjs-dist/legacy/build/pdf.mjs');
  globalThis.pdfjsWorker = await import('pdfjs-dist/legacy/build/pdf.worker.mjs');
  HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement) {
    return new StandInContext(this) as unknown as RenderingContext;
  } as HTMLCanvasElement['getContext'];
}, 60_000);
afterAll(async () => {
  await Promise.all(open.map((document) => document.loadingTask.destroy()));
});

async function openPdf(data: Uint8Array): Promise<PDFDocumentProxy> {
  const document = await pdfjs.getDocument({ data }).promise;
  open.push(document as unknown as PDFDocumentProxy);
  return document as unknown as PDFDocumentProxy;
}

async function compareLayers(document: PDFDocumentProxy, pageNumber: number, scale: number, rotation = 0) {
  const page = await document.getPage(pageNumber);
  const viewport = page.getViewport({ scale, rotation });
  const content = await page.getTextContent({ includeMarkedContent: true });
  const engine = window.document.createElement('div');
  await new pdfjs.TextLayer({ textContentSource: content, container: engine, viewport }).render();
  const ours = window.document.createElement('div');
  ours.innerHTML = textLayerMarkup(content, viewport, standIn);
  const expected = describeLayer(engine);
  expect(expected.filter((element) => element.text).length).toBeGreaterThan(0);
  const found = describeLayer(ours);
  // The first difference alone: a diff of thousands of spans says no more and takes minutes.
  const differs = found.findIndex((element, index) => JSON.stringify(element) !== JSON.stringify(expected[index]));
  if (differs >= 0) expect({ index: differs, ...found[differs] }).toEqual({ index: differs, ...expected[differs] });
  expect(found).toHaveLength(expected.length);
}

describe('the text layer from markup', () => {
  it.each([
    { name: 'usrguide.pdf', page: 1, scale: 1 },
    { name: 'usrguide.pdf', page: 3, scale: 1.7 },
    { name: 'source2e.pdf', page: 40, scale: 1.25 },
    { name: 'ctex.pdf', page: 2, scale: 1 },
  ])('matches the engine’s own on $name page $page at scale $scale', async ({ name, page, scale }) => {
    await compareLayers(await openPdf(new Uint8Array(documents.bytes(name))), page, scale);
  }, 60_000);

  it('matches it for a page shown turned and for text at an angle, vertical and with markup characters', async () => {
    const { PDFDocument, StandardFonts, degrees } = await import('@cantoo/pdf-lib');
    const pdf = await PDFDocument.create();
    const font = await pdf.embedFont(StandardFonts.Helvetica);
    const page = pdf.addPage([400, 500]);
    page.drawText('Straight & <tagged> "quoted"', { x: 40, y: 450, size: 14, font });
    page.drawText('Turned text', { x: 100, y: 200, size: 20, font, rotate: degrees(30) });
    page.drawText('Down', { x: 300, y: 300, size: 12, font, rotate: degrees(-90) });
    page.drawText('x', { x: 60, y: 60, size: 10, font });
    const document = await openPdf(await pdf.save());
    await compareLayers(document, 1, 1.5);
    await compareLayers(document, 1, 1, 90);
  }, 60_000);

  // Where the system hints its fonts, each glyph's advance is a whole pixel
  // at the size shown: a width measured at any other size does not scale.
  it.each([
    { name: 'usrguide.pdf', page: 3, scale: 1.37, minFontSize: 1, ownFaces: false },
    { name: 'source2e.pdf', page: 40, scale: 1.5, minFontSize: 1, ownFaces: false },
    { name: 'source2e.pdf', page: 40, scale: 0.93, minFontSize: 4, ownFaces: false },
    { name: 'usrguide.pdf', page: 3, scale: 1.37, minFontSize: 1, ownFaces: true },
    { name: 'source2e.pdf', page: 40, scale: 0.93, minFontSize: 4, ownFaces: true },
  ])('stretches each span of $name page $page at scale $scale to its width on the page with hinted fonts (document’s faces: $ownFaces)', async ({ name, page: pageNumber, scale, minFontSize, ownFaces }) => {
    const hinted: TextMeasure = {
      width: (text, font) => text.length * Math.round(glyphWidth(font)),
      ascentRatio: (family) => ascentOf(family),
      boxHeight,
    };
    const page = await (await openPdf(new Uint8Array(documents.bytes(name)))).getPage(pageNumber);
    const viewport = page.getViewport({ scale });
    const content = await page.getTextContent();
    const faces = new Set(ownFaces ? content.items.map((item) => ('str' in item ? item.fontName : '')) : []);
    const layer = window.document.createElement('div');
    layer.innerHTML = textLayerMarkup(content, viewport, hinted, minFontSize, faces);
    const items = content.items.filter((item) => 'str' in item && item.str !== '');
    const spans = [...layer.querySelectorAll('span')];
    expect(spans).toHaveLength(items.length);
    const stretched = spans.flatMap((span, index) => {
      const stretch = span.style.getPropertyValue('--scale-x');
      if (!stretch) return [];
      const item = items[index] as TextItem;
      // The style sheet's font size, and its transform: stretched, then shrunk back by the smallest font.
      const shownSize = scale * minFontSize * Number.parseFloat(span.style.getPropertyValue('--font-height'));
      const family = span.style.getPropertyValue('font-family');
      // Spaces carry the word spacing, in ems of the size shown, before the stretch.
      const text = span.textContent ?? '';
      const spacing = Number.parseFloat(span.style.getPropertyValue('word-spacing') || '0') * shownSize * (text.split(' ').length - 1);
      const shown = ((hinted.width(text, `${shownSize}px ${family}`) + spacing) * Number(stretch)) / minFontSize;
      return [{ text: item.str, off: Math.abs(shown - item.width * scale) }];
    });
    expect(stretched.length).toBeGreaterThan(10);
    expect(stretched.filter((span) => span.off > 0.01)).toEqual([]);
    const inOwnFace = spans.filter((span) => span.style.getPropertyValue('font-family').startsWith('"g_'));
    expect(inOwnFace.length).toBe(ownFaces ? spans.length : 0);
  }, 60_000);

  // The engine draws each glyph of a document's face from a private place of
  // it, and maps the text's characters to the same glyphs beside.
  it.each([
    ['a face the page has loaded', 'g_d3_f7', 'Hi there', ['g_d3_f7'], {}, '"g_d3_f7", serif'],
    ['a face not loaded', 'g_d3_f7', 'Hi there', ['g_d3_f8'], {}, 'serif'],
    ['a face whose box is taller than the fallback’s, where the engine could not copy it', 'g_d3_tall', 'Hi there', ['g_d3_tall'], {}, 'serif'],
    ['a face whose box is taller than the fallback’s, in its copy at a line’s height', 'g_d3_tall', 'Hi there', ['g_d3_tall'], { g_d3_tall: 'g_d3_tall_line' }, '"g_d3_tall_line", serif'],
    ['a face that fits, with a copy beside it', 'g_d3_f7', 'Hi there', ['g_d3_f7'], { g_d3_f7: 'g_d3_f7_line' }, '"g_d3_f7", serif'],
    ['a tall face not loaded, with a copy left of it', 'g_d3_tall', 'Hi there', [], { g_d3_tall: 'g_d3_tall_line' }, 'serif'],
    ['text with a character at a private place', 'g_d3_f7', 'Hi \ue012', ['g_d3_f7'], {}, 'serif'],
    ['a name that would close the family', 'g"x', 'Hi there', ['g"x'], { 'g"x': 'g"x_line' }, 'serif'],
  ])('shows text in the document’s own face for %s, with the fallback after it', (_name, fontName, str, faces, copies, shown) => {
    const content = {
      items: [{ str, dir: 'ltr', transform: [12, 0, 0, 12, 10, 20], width: 40, height: 12, fontName, hasEOL: false }],
      styles: { [fontName]: { fontFamily: 'serif', ascent: 0.8, descent: -0.2, vertical: false } },
      lang: null,
    } as unknown as Parameters<typeof textLayerMarkup>[0];
    const viewport = { rawDims: { pageWidth: 200, pageHeight: 100, pageX: 0, pageY: 0 }, scale: 1 } as unknown as Parameters<typeof textLayerMarkup>[1];
    const holder = window.document.createElement('div');
    holder.innerHTML = textLayerMarkup(content, viewport, standIn, 1, new Set(faces), new Map(Object.entries(copies)));
    expect((holder.querySelector('span') as HTMLElement).style.getPropertyValue('font-family')).toBe(shown);
  });

  // A stand-in for the engine's faces: where it knows the metrics overrides,
  // a face made with them reports their share of its em.
  it.each([
    ['sets a face’s metrics', true, '"g_d4_tall_line", serif', { ascentOverride: '88.00%', descentOverride: '12.00%', lineGapOverride: '0%' }],
    ['cannot set a face’s metrics', false, 'serif', null],
  ])('shows a tall face’s text, where the engine %s, as that gives', async (_name, overridable, shown, descriptors) => {
    const made: { family: string; descriptors: FontFaceDescriptors }[] = [];
    class StandInFace {
      status = 'loaded';
      constructor(
        readonly family: string,
        _data: BufferSource,
        readonly descriptors: FontFaceDescriptors = {},
      ) {
        made.push(this);
      }
      load() {
        return Promise.resolve(this);
      }
    }
    if (overridable) Object.assign(StandInFace.prototype, { ascentOverride: 'normal', descentOverride: 'normal', lineGapOverride: 'normal' });
    vi.stubGlobal('FontFace', StandInFace);
    const faces: { family: string; status: string }[] = [{ family: 'g_d4_tall', status: 'loaded' }, { family: 'g_d4_f1', status: 'loaded' }];
    const fonts = {
      add: (face: (typeof faces)[number]) => faces.push(face),
      delete: (face: (typeof faces)[number]) => faces.splice(faces.indexOf(face), 1).length > 0,
      forEach: (visit: (face: (typeof faces)[number]) => void) => [...faces].forEach((face) => visit(face)),
    } as unknown as FontFaceSet;
    // The document's metrics of the face, not those of its box (the stand-in measure's 0.82 share), set the copy's.
    const engineFace = (loadedName: string) => ({ loadedName, data: overridable ? new Uint8Array(8) : undefined, ascent: 0.88, descent: -0.12, clearData: vi.fn() });
    const commonObjs: [string, object][] = [['g_d4_tall', engineFace('g_d4_tall')], ['g_d4_f1', engineFace('g_d4_f1')], ['img_1', { width: 2 }]];
    try {
      const lineFaces = await lineHeightFaces({ commonObjs } as never, standIn, fonts);
      const content = {
        items: [{ str: 'ある場合は', dir: 'ltr', transform: [12, 0, 0, 12, 10, 20], width: 60, height: 12, fontName: 'g_d4_tall', hasEOL: false }],
        styles: { g_d4_tall: { fontFamily: 'serif', ascent: 0.8, descent: -0.2, vertical: false } },
        lang: 'ja',
      } as unknown as Parameters<typeof textLayerMarkup>[0];
      const viewport = { rawDims: { pageWidth: 200, pageHeight: 100, pageX: 0, pageY: 0 }, scale: 1 } as unknown as Parameters<typeof textLayerMarkup>[1];
      const holder = window.document.createElement('div');
      holder.innerHTML = textLayerMarkup(content, viewport, standIn, 1, loadedFaces(fonts), lineFaces);
      expect((holder.querySelector('span') as HTMLElement).style.getPropertyValue('font-family')).toBe(shown);
      // Only the tall face is copied, and no face's file is kept once looked at.
      expect(made.map((face) => [face.family, face.descriptors])).toEqual(descriptors ? [['g_d4_tall_line', descriptors]] : []);
      for (const [, face] of commonObjs) if ('clearData' in face) expect(face.clearData).toHaveBeenCalledTimes(overridable ? 1 : 0);
      // The copy goes once its face has left with the document.
      faces.splice(0, 1);
      dropLeftCopies(fonts);
      expect(faces.map((face) => face.family)).toEqual(['g_d4_f1']);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('finds the faces the page holds loaded, by their plain names', () => {
    const faces = [
      { family: 'g_d0_f1', status: 'loaded' },
      { family: '"g_d0_f2"', status: 'loaded' },
      { family: 'g_d0_f3', status: 'loading' },
      { family: 'g_d0_f4', status: 'error' },
    ];
    const fonts = { forEach: (visit: (face: (typeof faces)[number]) => void) => faces.forEach((face) => visit(face)) } as unknown as FontFaceSet;
    expect([...loadedFaces(fonts)]).toEqual(['g_d0_f1', 'g_d0_f2']);
  });

  it.each([
    ['a plain family', 'serif', 'serif'],
    ['a family with a declaration after it', 'x; background-image: url(https://example.invalid/a)', 'sans-serif'],
    ['a family that closes the attribute', 'x" onmouseover="alert(1)', 'sans-serif'],
  ])('keeps the document to the font family for %s', (_name, fontFamily, shown) => {
    const content = {
      items: [{ str: 'Hi there', dir: 'ltr', transform: [12, 0, 0, 12, 10, 20], width: 40, height: 12, fontName: 'f1', hasEOL: false }],
      styles: { f1: { fontFamily, ascent: 0.8, descent: -0.2, vertical: false } },
      lang: null,
    } as unknown as Parameters<typeof textLayerMarkup>[0];
    const viewport = { rawDims: { pageWidth: 200, pageHeight: 100, pageX: 0, pageY: 0 }, scale: 1 } as unknown as Parameters<typeof textLayerMarkup>[1];
    const holder = window.document.createElement('div');
    holder.innerHTML = textLayerMarkup(content, viewport, standIn);
    const span = holder.querySelector('span') as HTMLElement;
    expect(span.getAttributeNames().sort()).toEqual(['dir', 'role', 'style']);
    expect(span.style.getPropertyValue('font-family')).toBe(shown);
    expect(span.getAttribute('style')).not.toContain('url(');
  });

  it('escapes every character that markup reads', () => {
    expect(escapeMarkup(`a&b<c>d"e'f`)).toBe('a&#38;b&#60;c&#62;d&#34;e&#39;f');
    const holder = window.document.createElement('div');
    holder.innerHTML = `<span title="${escapeMarkup(`"><img src=x>`)}">${escapeMarkup('<b>&amp;</b>')}</span>`;
    expect(holder.querySelector('img')).toBeNull();
    expect(holder.textContent).toBe('<b>&amp;</b>');
  });
});
