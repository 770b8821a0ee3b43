// Six Noto faces that PDF text falls back on, and the family list that the
// engine's font lists carry. A face is fetched the first time a page about to
// be drawn has text in its range, never before: the CJK faces are about 14 MB each
// even as WOFF2, and the list only ever holds one of them.
import type { PDFPageProxy } from 'pdfjs-dist';
import type { TextContent } from 'pdfjs-dist/types/src/display/api';
import type { RenderScope } from '../renderScope';

/**
 * `local`: the names the same face has when the system has it installed
 * (Debian's fonts-noto-core and fonts-noto-cjk, which the bundled files are
 * made from). The host's web view takes a bundled face in 8 KiB pieces, three
 * seconds and more for a CJK face; an installed one loads in a tenth of that.
 * WebKit finds a local face by its family name, Chromium by its full or
 * PostScript name.
 */
export const pdfFallbackFonts = [
  { key: 'latin', file: 'NotoSans-Regular.woff2', local: ['Noto Sans', 'NotoSans-Regular'] },
  { key: 'arabic', file: 'NotoSansArabic-Regular.woff2', local: ['Noto Sans Arabic', 'NotoSansArabic-Regular'] },
  { key: 'sc', file: 'NotoSansCJKsc-Regular.woff2', local: ['Noto Sans CJK SC', 'NotoSansCJKsc-Regular'] },
  { key: 'tc', file: 'NotoSansCJKtc-Regular.woff2', local: ['Noto Sans CJK TC', 'NotoSansCJKtc-Regular'] },
  { key: 'jp', file: 'NotoSansCJKjp-Regular.woff2', local: ['Noto Sans CJK JP', 'NotoSansCJKjp-Regular'] },
  { key: 'kr', file: 'NotoSansCJKkr-Regular.woff2', local: ['Noto Sans CJK KR', 'NotoSansCJKkr-Regular'] },
] as const;

export type FallbackFontKey = (typeof pdfFallbackFonts)[number]['key'];

declare global {
  /** The fallback families as a CSS list; absent until a page first asked for its faces. */
  var tervalonPdfFallback: string | undefined;
}

type Script = 'latin' | 'arabic' | 'cjk';

// What each face is there for. The same ranges go to the engine as the faces'
// unicode-range, so it never asks a face for a character outside them either.
const scriptRanges: Record<Script, ReadonlyArray<readonly [number, number]>> = {
  // Latin, Greek and Cyrillic with their punctuation and symbols, as far as Noto Sans has them.
  latin: [
    [0x0000, 0x052f],
    [0x1ab0, 0x1aff],
    [0x1c80, 0x1c8f],
    [0x1d00, 0x20cf],
    [0x20f0, 0x215f],
    [0x2184, 0x2189],
    [0x2c60, 0x2c7f],
    [0x2de0, 0x2e5f],
    [0xa640, 0xa69f],
    [0xa700, 0xa7ff],
    [0xab30, 0xab6f],
    [0xfb00, 0xfb06],
    [0xfe20, 0xfe2f],
    [0xfffc, 0xfffd],
  ],
  arabic: [
    [0x0600, 0x06ff],
    [0x0750, 0x077f],
    [0x0870, 0x08ff],
    [0xfb50, 0xfdff],
    [0xfe70, 0xfefe],
  ],
  // Han, kana, Hangul and Bopomofo, with the CJK punctuation, compatibility and full-width forms.
  cjk: [
    [0x1100, 0x11ff],
    [0x2e80, 0x2fdf],
    [0x2ff0, 0x4dbf],
    [0x4e00, 0x9fff],
    [0xa960, 0xa97f],
    [0xac00, 0xd7ff],
    [0xf900, 0xfaff],
    [0xfe10, 0xfe1f],
    [0xfe30, 0xfe4f],
    [0xff00, 0xffef],
    [0x20000, 0x3134f],
  ],
};

const scriptOrder: readonly Script[] = ['latin', 'arabic', 'cjk'];

function scriptOfKey(key: FallbackFontKey): Script {
  if (key === 'latin' || key === 'arabic') return key;
  return 'cjk';
}

function scriptOf(code: number): Script | undefined {
  return scriptOrder.find((script) => scriptRanges[script].some(([from, to]) => code >= from && code <= to));
}

function unicodeRange(script: Script): string {
  const hex = (code: number) => code.toString(16).toUpperCase();
  return scriptRanges[script].map(([from, to]) => `U+${hex(from)}-${hex(to)}`).join(', ');
}

export function fallbackFamily(key: FallbackFontKey): string {
  return `TervalonPDF-${key}`;
}

// One CJK face goes into the list; the interface language says which one reads best.
function cjkKeyFor(language: string): FallbackFontKey {
  if (language === 'ja') return 'jp';
  if (language === 'ko') return 'kr';
  if (language === 'zh-Hant') return 'tc';
  return 'sc';
}

function listedKeys(language: string): FallbackFontKey[] {
  return ['latin', 'arabic', cjkKeyFor(language)];
}

export function fallbackFamilyList(language: string): string {
  return listedKeys(language)
    .map((key) => `"${fallbackFamily(key)}"`)
    .join(', ');
}

// Blanks draw nothing, and the engine puts spaces of its own between runs.
const blank = /\s/u;

/** The faces of the list for `language` that drawing `text` needs, in the list's order. */
export function fallbackFacesFor(text: string, language: string): FallbackFontKey[] {
  const needed = new Set<Script>();
  for (const character of text) {
    if (blank.test(character)) continue;
    const script = scriptOf(character.codePointAt(0)!);
    if (script) needed.add(script);
    if (needed.size === scriptOrder.length) break;
  }
  return listedKeys(language).filter((key) => needed.has(scriptOfKey(key)));
}

function canLoadFonts(): boolean {
  return typeof FontFace !== 'undefined' && typeof document !== 'undefined' && Boolean(document.fonts);
}

// The language the list was published in; a later change of language keeps it.
let listLanguage: string | undefined;
const faceLoads = new Map<FallbackFontKey, Promise<void>>();

/** The face as installed on the system where it is, else the bundled file. */
export function fallbackFaceSource(key: FallbackFontKey): string {
  const { file, local } = pdfFallbackFonts.find((font) => font.key === key)!;
  const url = new URL(`fonts/${file}`, document.baseURI).href;
  return [...local.map((name) => `local(${JSON.stringify(name)})`), `url(${JSON.stringify(url)}) format("woff2")`].join(', ');
}

function loadFace(key: FallbackFontKey): Promise<void> {
  let loading = faceLoads.get(key);
  if (loading) return loading;
  const face = new FontFace(fallbackFamily(key), fallbackFaceSource(key), {
    unicodeRange: unicodeRange(scriptOfKey(key)),
  });
  // Only a loaded face joins the page's fonts: the engine finds the family
  // either whole or not at all, never half-way through a fetch.
  loading = face.load().then(
    () => {
      document.fonts.add(face);
    },
    (error: unknown) => {
      faceLoads.delete(key);
      console.error('PDF fallback fonts could not be loaded', error);
    },
  );
  faceLoads.set(key, loading);
  return loading;
}

/** The language the interface marks its page with. */
function pageLanguage(): string {
  return typeof document === 'undefined' ? '' : (document.documentElement?.lang ?? '');
}

/**
 * Publishes the family list (once, in the page's language of the moment) and loads
 * the faces of it that `text` needs. Always resolves: text whose face failed
 * shows in the engine's own fonts, and the next call tries that face again.
 */
export async function loadFallbackFacesFor(text: string): Promise<void> {
  if (!canLoadFonts()) return;
  listLanguage ??= pageLanguage();
  globalThis.tervalonPdfFallback = fallbackFamilyList(listLanguage);
  await Promise.all(fallbackFacesFor(text, listLanguage).map(loadFace));
}

export function textOfContent(content: TextContent): string {
  return content.items.map((item) => ('str' in item ? item.str : '')).join('');
}

/**
 * The page's whole text. The engine's own getTextContent reads its stream
 * with `for await`, which the host's web view does not offer on streams.
 */
export async function pageTextContent(page: PDFPageProxy, scope?: RenderScope): Promise<TextContent> {
  const reader = page.streamTextContent().getReader();
  // A page given up on stops the worker reading its text, which would keep the
  // next page waiting. The engine's stream takes a cancel only with an Error as
  // its reason: without one it closes here but never tells the worker, whose
  // further text then fails on arrival.
  scope?.track({ cancel: () => void reader.cancel(new Error('The page was given up')).catch(() => undefined) });
  const content: TextContent = { items: [], styles: Object.create(null), lang: null };
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return content;
    const part = value as TextContent;
    content.lang ??= part.lang;
    Object.assign(content.styles, part.styles);
    content.items.push(...part.items);
  }
}

function strings(value: unknown): string[] {
  if (typeof value === 'string') return [value];
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];
}

/**
 * The text that the page's annotations draw over it: the text of their
 * appearances and the values of form fields, which the engine draws from the
 * value where a field has no appearance. None of it is in the page's text
 * content. Empty when the annotations cannot be read: the page still draws.
 */
export async function annotationText(page: PDFPageProxy): Promise<string> {
  try {
    const annotations: Array<Record<string, unknown>> = await page.getAnnotations({ intent: 'display' });
    return annotations.flatMap((annotation) => [...strings(annotation.textContent), ...strings(annotation.fieldValue)]).join(' ');
  } catch {
    return '';
  }
}

/**
 * The page's text, once the fallback faces that it and its annotations need
 * are there to draw them with.
 */
export async function preparePageFonts(page: PDFPageProxy, scope?: RenderScope): Promise<TextContent> {
  const [content, annotations] = await Promise.all([pageTextContent(page, scope), annotationText(page)]);
  await loadFallbackFacesFor(`${textOfContent(content)} ${annotations}`);
  return content;
}
