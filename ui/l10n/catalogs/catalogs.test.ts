// @vitest-environment node
import { describe, expect, it } from 'vitest';

type Catalog = Record<string, string>;

const codes = ['en', 'zh', 'zh-Hant', 'ja', 'de', 'fr', 'ko', 'es', 'pt', 'it', 'ar'] as const;
type Code = (typeof codes)[number];

const files = import.meta.glob<Catalog>('./*.json', { eager: true, import: 'default' });
const catalogs = new Map<string, Catalog>(
  Object.entries(files).map(([path, catalog]) => [path.replace(/^\.\/(.*)\.json$/, '$1'), catalog]),
);

// The files' own text: a parsed catalog keeps only the last of a key written twice.
const texts = new Map<string, string>(
  Object.entries(import.meta.glob<string>('./*.json', { eager: true, query: '?raw', import: 'default' })).map(([path, text]) => [
    path.replace(/^\.\/(.*)\.json$/, '$1'),
    text,
  ]),
);

/** The keys of a flat catalog's text, in their order, each as often as it is written. */
function writtenKeys(text: string): string[] {
  const keys: string[] = [];
  for (const token of text.matchAll(/"(?:[^"\\]|\\.)*"(\s*:)?/g)) {
    if (token[1]) keys.push(JSON.parse(token[0].slice(0, token[0].length - token[1].length)) as string);
  }
  return keys;
}

const english = catalogs.get('en') as Catalog;
const translated = codes.filter((code) => code !== 'en');

// Texts that read the same in every language: the brand line, a unit, the
// text-size buttons and the example address of the e-mail fields.
const invariant = new Set([
  'app.56e2b5ac5124',
  'app.1d09f6fa2323',
  'app.8de4e50caae4',
  'app.aee8736c2b78',
  'app.53e6cdc30765',
]);

// Words that a language genuinely writes the same way as English.
const sameAsEnglish: Partial<Record<Code, readonly string[]>> = {
  de: ['palette.cyan', 'palette.orange'],
  fr: ['palette.cyan', 'palette.orange', 'app.2687ccdbb1d2', 'app.c25b5cb890c5'],
  it: ['app.061246bd31e0', 'web.e7cf3ef4f17c'],
};

// A translated text in these languages always carries its own script.
const script: Partial<Record<Code, RegExp>> = {
  zh: /\p{Script=Han}/u,
  'zh-Hant': /\p{Script=Han}/u,
  ja: /[\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Han}]/u,
  ko: /\p{Script=Hangul}/u,
  ar: /\p{Script=Arabic}/u,
};

// Characters that exist in only one of the two Chinese scripts; finding one in
// the other catalog means a text was copied across without conversion.
const simplifiedOnly = /[书们这账设录开关图节读页删导选择户击应储载缩错误为时间过无发从标题词签称见视复类显网络购证码务态数线样]/u;
const traditionalOnly = /[書們這帳賬設錄開關圖節讀頁刪導選擇戶擊應儲載縮錯誤為時間過無發從標題詞簽稱見視復類顯網絡購證碼務態數線樣]/u;

const otherChineseScript: ReadonlyArray<[Code, RegExp]> = [
  ['zh', traditionalOnly],
  ['zh-Hant', simplifiedOnly],
];

const placeholders = (text: string): string[] => [...new Set(text.match(/\{[A-Za-z0-9_]+\}/g) ?? [])].sort();

describe('English catalog', () => {
  it('holds only non-empty single-line texts', () => {
    for (const [key, text] of Object.entries(english)) {
      expect(typeof text, key).toBe('string');
      expect(text.trim(), key).not.toBe('');
      expect(text, key).not.toMatch(/[\r\n\u2028\u2029]/);
    }
  });

  it('writes keys in the two key forms', () => {
    for (const key of Object.keys(english)) {
      expect(key).toMatch(/^(?:(?:app|web)\.[0-9a-f]{12}|[a-z]+\.[A-Za-z][A-Za-z0-9-]*)$/);
    }
  });
});

describe('catalog set', () => {
  it('has one file per language and no stray files', () => {
    for (const code of codes) expect(catalogs.has(code), code).toBe(true);
    for (const name of catalogs.keys()) expect(codes as readonly string[]).toContain(name);
  });

  it('gives each language its file, read once, English as englishMessages itself', async () => {
    const { englishMessages, messageCatalogs } = await import('../catalogs');
    expect(Object.keys(messageCatalogs).sort()).toEqual([...codes].sort());
    expect(messageCatalogs.en).toBe(englishMessages);
    for (const code of codes) {
      expect(messageCatalogs[code], code).toEqual(catalogs.get(code));
      expect(messageCatalogs[code], code).toBe(messageCatalogs[code]);
    }
  });

  it.each(codes)('writes every key of %s once', (code) => {
    const keys = writtenKeys(texts.get(code) ?? '');
    expect(keys.filter((key, at) => keys.indexOf(key) !== at)).toEqual([]);
    expect(keys.length).toBe(Object.keys(catalogs.get(code) ?? {}).length);
  });
});

describe.each(translated)('%s catalog', (code) => {
  const catalog = (): Catalog => catalogs.get(code) as Catalog;

  it('holds exactly the English keys', () => {
    expect(Object.keys(catalog()).sort()).toEqual(Object.keys(english).sort());
  });

  it('keeps every placeholder and the blanks at either end', () => {
    for (const [key, source] of Object.entries(english)) {
      const text = catalog()[key] ?? '';
      expect(placeholders(text), key).toEqual(placeholders(source));
      expect(/^\s/.test(text), `${key} leading blank`).toBe(/^\s/.test(source));
      expect(/\s$/.test(text), `${key} trailing blank`).toBe(/\s$/.test(source));
    }
  });

  it('carries no direction marks, leaving bidirectional layout to the browser', () => {
    for (const [key, text] of Object.entries(catalog())) {
      expect(text, key).not.toMatch(/[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/);
    }
  });

  it('has a non-empty single-line translation for every text', () => {
    const allowed = new Set(sameAsEnglish[code] ?? []);
    const letters = script[code];
    for (const [key, source] of Object.entries(english)) {
      const text = catalog()[key] ?? '';
      expect(text.trim(), key).not.toBe('');
      expect(text, key).not.toMatch(/[\r\n\u2028\u2029]/);
      if (invariant.has(key)) {
        expect(text, key).toBe(source);
        continue;
      }
      if (!allowed.has(key)) expect(text, `${key} left in English`).not.toBe(source);
      if (letters) expect(text, `${key} lacks its script`).toMatch(letters);
    }
  });

  it('names the typed delete confirmation in English and keeps the page suffix form', () => {
    expect(catalog()['app.11ce2b6d4f9e']).toContain('DELETE ACCOUNT');
    expect(catalog()['app.c25b5cb890c5']).toMatch(/^ · /);
  });
});

describe.each(otherChineseScript)('%s catalog', (code, foreign) => {
  it('keeps to its own Chinese script', () => {
    for (const [key, text] of Object.entries(catalogs.get(code) as Catalog)) expect(text, key).not.toMatch(foreign);
  });
});

describe('sample translations', () => {
  const samples: ReadonlyArray<[Code, string, string]> = [
    ['zh', 'common.switchLanguage', '切换语言'],
    ['zh-Hant', 'common.switchLanguage', '切換語言'],
    ['ja', 'common.switchLanguage', '言語を変更'],
    ['de', 'common.switchLanguage', 'Sprache ändern'],
    ['fr', 'common.switchLanguage', 'Changer de langue'],
    ['ko', 'common.switchLanguage', '언어 변경'],
    ['es', 'common.switchLanguage', 'Cambiar idioma'],
    ['pt', 'common.switchLanguage', 'Alterar idioma'],
    ['it', 'common.switchLanguage', 'Cambia lingua'],
    ['ar', 'common.switchLanguage', 'تغيير اللغة'],
    ['de', 'app.1fedc125fce0', '{p0} % gelesen'],
    ['zh', 'app.1fedc125fce0', '已读 {p0}%'],
    ['zh', 'app.b9ea7d223c29', '读至第 {p0} 页'],
    ['ar', 'app.b9ea7d223c29', 'اقرأ الصفحة {p0}'],
    ['zh', 'app.fca60f00dac0', '展开 {p0} 的 {p1} 个子节点'],
    ['ar', 'import.progress', 'جارٍ استيراد الكتب: {p0}/{p1}'],
    ['zh', 'app.11ce2b6d4f9e', '输入 DELETE ACCOUNT 以确认'],
    ['zh', 'registration.resendIn', '{seconds} 秒后重新发送'],
    ['ar', 'registration.resendIn', 'إعادة الإرسال بعد {seconds} ثانية'],
    ['en', 'app.1fedc125fce0', '{p0}% read'],
  ];

  it.each(samples)('%s %s', (code, key, text) => {
    expect(catalogs.get(code)?.[key]).toBe(text);
  });
});
