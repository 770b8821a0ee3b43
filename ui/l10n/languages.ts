export type TextDirection = 'ltr' | 'rtl';

export interface LanguageInfo {
  code: string;
  name: string;
  html: string;
  direction: TextDirection;
  og: string;
}

// Table order is the switcher's option order; the first row is the fallback.
export const languages: readonly LanguageInfo[] = [
  { code: 'en', name: 'English', html: 'en', direction: 'ltr', og: 'en_US' },
  { code: 'zh', name: '简体中文', html: 'zh-Hans', direction: 'ltr', og: 'zh_CN' },
  { code: 'zh-Hant', name: '繁體中文', html: 'zh-Hant', direction: 'ltr', og: 'zh_TW' },
  { code: 'ja', name: '日本語', html: 'ja', direction: 'ltr', og: 'ja_JP' },
  { code: 'de', name: 'Deutsch', html: 'de', direction: 'ltr', og: 'de_DE' },
  { code: 'fr', name: 'Français', html: 'fr', direction: 'ltr', og: 'fr_FR' },
  { code: 'ko', name: '한국어', html: 'ko', direction: 'ltr', og: 'ko_KR' },
  { code: 'es', name: 'Español', html: 'es', direction: 'ltr', og: 'es_ES' },
  { code: 'pt', name: 'Português', html: 'pt', direction: 'ltr', og: 'pt_BR' },
  { code: 'it', name: 'Italiano', html: 'it', direction: 'ltr', og: 'it_IT' },
  { code: 'ar', name: 'العربية', html: 'ar', direction: 'rtl', og: 'ar_SA' },
];

const fallbackLanguage = languages[0]!;
const traditionalChinese = /^zh-(tw|hk|mo|hant)(-|$)/;

export function languageInfo(code: string): LanguageInfo {
  return languages.find((row) => row.code === code) ?? fallbackLanguage;
}

export function normaliseLanguage(tag: unknown): string | null {
  if (typeof tag !== 'string') return null;
  const lowered = tag.trim().replaceAll('_', '-').toLowerCase();
  if (lowered === 'zh-hant' || traditionalChinese.test(lowered)) return 'zh-Hant';
  const whole = languages.find((row) => row.code.toLowerCase() === lowered);
  if (whole) return whole.code;
  const primary = lowered.split('-')[0];
  return languages.find((row) => row.code === primary)?.code ?? null;
}

function entryWeight(parts: string[]): number {
  const weightPart = parts.find((part) => part.trim().startsWith('q='));
  if (weightPart === undefined) return 1;
  const text = weightPart.trim().slice(2).trim();
  const weight = text === '' ? Number.NaN : Number(text);
  return Number.isFinite(weight) && weight >= 0 && weight <= 1 ? weight : 0;
}

// Reads an Accept-Language style list; unsupported or zero-weighted tags drop out.
export function chooseLanguage(acceptList: unknown = ''): string {
  const ranked = String(acceptList)
    .split(',')
    .map((entry, index) => {
      const [tag, ...rest] = entry.trim().split(';');
      return { language: normaliseLanguage(tag), weight: entryWeight(rest), index };
    })
    .filter((entry): entry is { language: string; weight: number; index: number } =>
      entry.language !== null && entry.weight > 0,
    )
    .sort((a, b) => b.weight - a.weight || a.index - b.index);
  return ranked[0]?.language ?? fallbackLanguage.code;
}
