import { afterEach, describe, expect, it, vi } from 'vitest';
import { version } from 'pdfjs-dist';
import { setLanguage } from '../../l10n';
import { fallbackFacesFor, fallbackFamilyList } from './fallbackFonts';
import { withFallbackFamilies } from './fontLists';
import { pdfOpenOptions } from './pdfEngine';
import { needsInProcessPdfWorkerIn } from './pdfWorker';

// The engine's build for older environments runs under Node; the page uses the current one.
vi.mock('pdfjs-dist', () => import('pdfjs-dist/legacy/build/pdf.mjs'));

const chrome = (major: number) => `Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 Chrome/${major}.0.0.0 Mobile Safari/537.36`;
const linuxHost = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15';

function versionAtLeast(actual: string, minimum: string): boolean {
  const a = actual.split('.').map(Number);
  const b = minimum.split('.').map(Number);
  for (let index = 0; index < b.length; index += 1) {
    if ((a[index] ?? 0) !== b[index]) return (a[index] ?? 0) > b[index]!;
  }
  return true;
}

describe('the PDF engine set-up', () => {
  it('is a version of the engine without the font-matrix code injection, told never to compile document code', () => {
    expect(versionAtLeast(version, '4.2.67')).toBe(true);
    const options = pdfOpenOptions({ data: new Uint8Array(4) });
    expect(options.isEvalSupported).toBe(false);
    expect(options).toMatchObject({ cMapPacked: true, useSystemFonts: true, disableWorkerRendering: true });
    for (const folder of [options.cMapUrl, options.standardFontDataUrl, options.wasmUrl, options.iccUrl]) {
      expect(String(folder)).toMatch(/^[a-z]+:\/\/.*\/pdfjs\/(cmaps|standard_fonts|wasm|iccs)\/$/);
    }
  });

  it('gives the worker its source even when the worker starts before any other part of the engine is loaded', async () => {
    const { GlobalWorkerOptions } = await import('pdfjs-dist');
    GlobalWorkerOptions.workerSrc = '';
    vi.resetModules();
    await import('./pdfWorker');
    expect(GlobalWorkerOptions.workerSrc).toMatch(/pdf\.worker.*\.mjs/);
  });

  it.each([
    ['a plain browser', false, chrome(90), true, false],
    ['the desktop host', true, linuxHost, true, false],
    ['an Android host with a current web view', true, chrome(126), true, false],
    ['an Android host with an old web view', true, chrome(124), true, true],
    ['an Android host without structured cloning', true, chrome(110), false, false],
    ['an Android host naming no Chrome version', true, 'Mozilla/5.0 (Linux; Android 14) Mobile', true, true],
    ['a HarmonyOS host', true, `${chrome(130)} OpenHarmony`, true, true],
  ])('%s runs the worker in the page: %s', (_case, nativeHost, userAgent, structuredClone, inPage) => {
    expect(needsInProcessPdfWorkerIn({ nativeHost, userAgent, structuredClone })).toBe(inPage);
  });

  it.each([
    ['ja', 'jp'],
    ['ko', 'kr'],
    ['zh-Hant', 'tc'],
    ['zh', 'sc'],
    ['de', 'sc'],
  ])('the fallback list for %s ends with the %s face', (language, key) => {
    expect(fallbackFamilyList(language)).toBe(`"TervalonPDF-latin", "TervalonPDF-arabic", "TervalonPDF-${key}"`);
  });

  const fallback = '"TervalonPDF-latin", "TervalonPDF-arabic", "TervalonPDF-sc"';
  it.each([
    ['a font the engine loaded', 'normal bold 16px "g_d0_f3", sans-serif', `normal bold 16px "g_d0_f3", ${fallback}, sans-serif`],
    ['a font without a name', 'italic normal 20.5px "sans-serif", serif', `italic normal 20.5px "sans-serif", ${fallback}, serif`],
    ['a system font stand-in', 'normal 900 16px "Helvetica",g_d0_s1,sans-serif', `normal 900 16px ${fallback}, "Helvetica",g_d0_s1,sans-serif`],
    ['a font set by someone else', '10px sans-serif', '10px sans-serif'],
  ])('%s gets the fallback families in its list', (_case, font, expected) => {
    expect(withFallbackFamilies(font, fallback)).toBe(expected);
    expect(withFallbackFamilies(font, undefined)).toBe(font);
  });
});

describe('the fallback faces a text needs', () => {
  it.each([
    ['English', 'Hello, world', 'en', ['latin']],
    ['Greek and Cyrillic', 'λόγος слово', 'de', ['latin']],
    ['Arabic', 'مرحبا بالعالم', 'ar', ['arabic']],
    ['Arabic presentation forms', '\uFEF7\uFB50', 'en', ['arabic']],
    ['Chinese under an English interface', '简明教程', 'en', ['sc']],
    ['Chinese with digits and Latin', 'CTeX 宏集 2.5 版', 'en', ['latin', 'sc']],
    ['Japanese under a Japanese interface', 'にほんご', 'ja', ['jp']],
    ['Korean under a Korean interface', '한국어', 'ko', ['kr']],
    ['Korean under a German interface, in the one CJK face of the list', '한국어', 'de', ['sc']],
    ['traditional Chinese', '繁體中文', 'zh-Hant', ['tc']],
    ['CJK punctuation and full-width forms alone', '「」（），。', 'en', ['sc']],
    ['a Han character beyond the basic plane', '\u{20B9F}', 'en', ['sc']],
    ['all three scripts, in the order of the list', '简 a ب', 'ja', ['latin', 'arabic', 'jp']],
    ['blanks alone', ' \u3000\u00A0\n', 'en', []],
    ['a script no face has', 'ภาษาไทย', 'en', []],
    ['nothing', '', 'en', []],
  ])('%s', (_case, text, language, faces) => {
    expect(fallbackFacesFor(text, language)).toEqual(faces);
  });
});

describe('fallback faces', () => {
  interface FakeFace {
    family: string;
    source: string;
    unicodeRange: string;
  }

  afterEach(() => {
    vi.unstubAllGlobals();
    delete globalThis.tervalonPdfFallback;
    setLanguage('en');
  });

  // A fresh module for each test: the faces and the list are kept for the life of the page.
  async function freshFonts(failing: Set<string>) {
    vi.resetModules();
    const { setLanguage: setFreshLanguage } = await import('../../l10n');
    const fonts = await import('./fallbackFonts');
    const created: FakeFace[] = [];
    const added: string[] = [];
    class FakeFontFace {
      constructor(
        readonly family: string,
        readonly source: string,
        readonly descriptors: { unicodeRange: string },
      ) {
        created.push({ family, source, unicodeRange: descriptors.unicodeRange });
      }
      load() {
        return failing.has(this.family) ? Promise.reject(new Error(`no ${this.family}`)) : Promise.resolve(this);
      }
    }
    vi.stubGlobal('FontFace', FakeFontFace);
    Object.defineProperty(document, 'fonts', {
      configurable: true,
      value: { add: (face: FakeFontFace) => added.push(face.family) },
    });
    return { ...fonts, setLanguage: setFreshLanguage, created, added };
  }

  it('are fetched one at a time, only those the text needs, and a page that needs one again waits for the same fetch', async () => {
    const fonts = await freshFonts(new Set());
    fonts.setLanguage('ja');
    await fonts.loadFallbackFacesFor('LaTeX for authors');
    expect(fonts.added).toEqual(['TervalonPDF-latin']);
    expect(globalThis.tervalonPdfFallback).toBe('"TervalonPDF-latin", "TervalonPDF-arabic", "TervalonPDF-jp"');

    await Promise.all([fonts.loadFallbackFacesFor('日本語の本'), fonts.loadFallbackFacesFor('日本語 and more')]);
    expect(fonts.added).toEqual(['TervalonPDF-latin', 'TervalonPDF-jp']);
    expect(fonts.created.map((face) => face.family)).toEqual(['TervalonPDF-latin', 'TervalonPDF-jp']);
    const jp = fonts.created[1]!;
    // The installed face by the names WebKit and Chromium look it up by, else the bundled WOFF2 file.
    expect(jp.source).toMatch(
      /^local\("Noto Sans CJK JP"\), local\("NotoSansCJKjp-Regular"\), url\(".*\/fonts\/NotoSansCJKjp-Regular\.woff2"\) format\("woff2"\)$/,
    );
    // The engine itself never asks the CJK face for Latin text, nor the Latin face for Han.
    expect(jp.unicodeRange).toContain('U+4E00-9FFF');
    expect(jp.unicodeRange).not.toContain('U+0-');
    expect(fonts.created[0]!.unicodeRange).toMatch(/^U\+0-52F, /);
    expect(fonts.created[0]!.unicodeRange).not.toContain('4E00');

    // The list keeps the language it was published in.
    fonts.setLanguage('de');
    await fonts.loadFallbackFacesFor('中文');
    expect(globalThis.tervalonPdfFallback).toMatch(/TervalonPDF-jp"$/);
    expect(fonts.added).toEqual(['TervalonPDF-latin', 'TervalonPDF-jp']);
  });

  it('that fail leave the text to the engine and are tried again by the next page that needs them', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const failing = new Set(['TervalonPDF-sc']);
    const fonts = await freshFonts(failing);

    await fonts.loadFallbackFacesFor('简明教程 text');
    expect(error).toHaveBeenCalledWith('PDF fallback fonts could not be loaded', expect.any(Error));
    expect(fonts.added).toEqual(['TervalonPDF-latin']);

    failing.clear();
    await fonts.loadFallbackFacesFor('简明教程');
    expect(fonts.added).toEqual(['TervalonPDF-latin', 'TervalonPDF-sc']);
    expect(fonts.created.filter((face) => face.family === 'TervalonPDF-sc')).toHaveLength(2);
    error.mockRestore();
  });
});
