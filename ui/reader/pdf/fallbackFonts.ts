// Six Noto faces that PDF text falls back on, loaded once per page before the
// first PDF opens, and the family list that the engine's font lists carry.
import { currentLanguage } from '../../l10n';

export const pdfFallbackFonts = [
  { key: 'latin', file: 'NotoSans-Regular.ttf' },
  { key: 'arabic', file: 'NotoSansArabic-Regular.ttf' },
  { key: 'sc', file: 'NotoSansCJKsc-Regular.otf' },
  { key: 'tc', file: 'NotoSansCJKtc-Regular.otf' },
  { key: 'jp', file: 'NotoSansCJKjp-Regular.otf' },
  { key: 'kr', file: 'NotoSansCJKkr-Regular.otf' },
] as const;

export type FallbackFontKey = (typeof pdfFallbackFonts)[number]['key'];

declare global {
  /** The fallback families as a CSS list; absent until all six faces have loaded. */
  var tervalonPdfFallback: string | undefined;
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

export function fallbackFamilyList(language: string): string {
  return (['latin', 'arabic', cjkKeyFor(language)] as const).map((key) => `"${fallbackFamily(key)}"`).join(', ');
}

function canLoadFonts(): boolean {
  return typeof FontFace !== 'undefined' && typeof document !== 'undefined' && Boolean(document.fonts);
}

async function loadAllFaces(): Promise<void> {
  await Promise.all(
    pdfFallbackFonts.map(async ({ key, file }) => {
      const url = new URL(`fonts/${file}`, document.baseURI).href;
      const face = new FontFace(fallbackFamily(key), `url(${JSON.stringify(url)})`);
      await face.load();
      document.fonts.add(face);
    }),
  );
  globalThis.tervalonPdfFallback = fallbackFamilyList(currentLanguage());
}

let loading: Promise<void> | undefined;

/** Always resolves; after a failure the next call tries again. */
export function loadPdfFallbackFonts(): Promise<void> {
  if (!canLoadFonts()) return Promise.resolve();
  loading ??= loadAllFaces().catch((error: unknown) => {
    loading = undefined;
    console.error('PDF fallback fonts could not be loaded', error);
  });
  return loading;
}
