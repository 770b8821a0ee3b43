// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { chooseLanguage, languageInfo, normaliseLanguage } from './languages';

describe('normaliseLanguage', () => {
  it.each<[unknown, string | null]>([
    ['  zh_TW  ', 'zh-Hant'],
    ['zh-HK', 'zh-Hant'],
    ['zh-MO', 'zh-Hant'],
    ['zh-Hant-TW', 'zh-Hant'],
    ['ZH-HANT', 'zh-Hant'],
    ['zh-Hans-HK', 'zh'],
    ['zh-CN', 'zh'],
    ['zh-SG', 'zh'],
    ['zh', 'zh'],
    ['zh-hantx', 'zh'],
    ['pt-PT', 'pt'],
    ['pt-BR', 'pt'],
    ['en-GB', 'en'],
    ['AR', 'ar'],
    ['he', null],
    ['', null],
    [42, null],
    [null, null],
  ])('%j gives %j', (tag, expected) => {
    expect(normaliseLanguage(tag)).toBe(expected);
  });
});

describe('chooseLanguage', () => {
  it.each<[string | undefined, string]>([
    ['fr;q=0.5, de;q=0.9', 'de'],
    ['fr, de', 'fr'],
    ['ja;q=0.8, ko;q=0.8', 'ja'],
    ['xx, ja;q=0.1', 'ja'],
    ['de;q=0, fr;q=0.2', 'fr'],
    ['de;q=2', 'en'],
    ['de;Q=0.1, fr;q=0.9', 'de'],
    ['de;q= 0.3 , fr;q=abc', 'de'],
    ['es;level=1;q=0.4, it;q=0.3', 'es'],
    ['zh-TW,zh;q=0.9', 'zh-Hant'],
    ['', 'en'],
    [undefined, 'en'],
  ])('%j gives %j', (list, expected) => {
    expect(chooseLanguage(list)).toBe(expected);
  });
});

describe('languageInfo', () => {
  it('finds a row by its exact code and falls back to English', () => {
    expect(languageInfo('ar')).toMatchObject({ html: 'ar', direction: 'rtl' });
    expect(languageInfo('zh')).toMatchObject({ html: 'zh-Hans', direction: 'ltr' });
    expect(languageInfo('zh-hant').code).toBe('en');
  });
});
