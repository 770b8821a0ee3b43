import { afterEach, describe, expect, it, vi } from 'vitest';
import { version } from 'pdfjs-dist';
import { setLanguage } from '../../l10n';
import { fallbackFamilyList, loadPdfFallbackFonts } from './fallbackFonts';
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
    const options = pdfOpenOptions(new Uint8Array(4));
    expect(options.isEvalSupported).toBe(false);
    expect(options).toMatchObject({ cMapPacked: true, useSystemFonts: true });
    for (const folder of [options.cMapUrl, options.standardFontDataUrl, options.wasmUrl, options.iccUrl]) {
      expect(String(folder)).toMatch(/^[a-z]+:\/\/.*\/pdfjs\/(cmaps|standard_fonts|wasm|iccs)\/$/);
    }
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

describe('fallback fonts', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    delete globalThis.tervalonPdfFallback;
    setLanguage('en');
  });

  function stubFonts(failing: Set<string>) {
    const added: string[] = [];
    class FakeFontFace {
      constructor(readonly family: string, readonly source: string) {}
      load() {
        return failing.has(this.family) ? Promise.reject(new Error(`no ${this.family}`)) : Promise.resolve(this);
      }
    }
    vi.stubGlobal('FontFace', FakeFontFace);
    Object.defineProperty(document, 'fonts', {
      configurable: true,
      value: { add: (face: FakeFontFace) => added.push(face.family) },
    });
    return added;
  }

  it('publish the list in the language of the moment once all six have loaded, and try again after a failure', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const failing = new Set(['TervalonPDF-kr']);
    const added = stubFonts(failing);
    setLanguage('ja');

    await loadPdfFallbackFonts();
    expect(globalThis.tervalonPdfFallback).toBeUndefined();
    expect(error).toHaveBeenCalledWith('PDF fallback fonts could not be loaded', expect.any(Error));
    expect(added).not.toContain('TervalonPDF-kr');

    failing.clear();
    await loadPdfFallbackFonts();
    expect(globalThis.tervalonPdfFallback).toBe('"TervalonPDF-latin", "TervalonPDF-arabic", "TervalonPDF-jp"');
    setLanguage('de');
    await loadPdfFallbackFonts();
    expect(globalThis.tervalonPdfFallback).toMatch(/TervalonPDF-jp"$/);
    expect(added.filter((family) => family === 'TervalonPDF-kr')).toHaveLength(1);
    error.mockRestore();
  });
});
