// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('./catalogs', () => {
  const englishMessages = {
    'app.1fedc125fce0': '{p0}% read',
    'test.two': '{p1} of {p0}',
    'test.word': 'Wait {seconds} s',
    'test.empty': '',
    'test.onlyEnglish': 'Only in English',
  };
  const german = {
    'app.1fedc125fce0': '{p0} % gelesen',
    'test.two': '{p1} von {p0}',
    'test.onlyEnglish': null,
  };
  return { englishMessages, messageCatalogs: { en: englishMessages, de: german } };
});

const { lookupMessage, translate } = await import('./messages');
const { setLanguage } = await import('./language');

beforeEach(() => setLanguage('en'));

describe('lookupMessage placeholders', () => {
  it.each<[string, Record<string, unknown>, string]>([
    ['app.1fedc125fce0', { p0: 42 }, '42% read'],
    ['app.1fedc125fce0', {}, '{p0}% read'],
    ['app.1fedc125fce0', { p1: 1 }, '{p0}% read'],
    ['app.1fedc125fce0', { p0: '{p0}' }, '{p0}% read'],
    ['test.two', { p0: 10, p1: '{p0}' }, '{p0} of 10'],
    ['test.two', { p0: 0.5, p1: -3 }, '-3 of 0.5'],
    ['test.word', { seconds: 30 }, 'Wait 30 s'],
    ['test.empty', { p0: 1 }, ''],
  ])('%s with %j gives %j', (key, params, expected) => {
    expect(lookupMessage('en', key, params)).toBe(expected);
  });

  it('fills only own properties, not inherited ones', () => {
    const params = Object.create({ p0: 'inherited' }) as Record<string, unknown>;
    expect(lookupMessage('en', 'app.1fedc125fce0', params)).toBe('{p0}% read');
  });
});

describe('catalog choice', () => {
  it.each([
    ['de', 'app.1fedc125fce0', '7 % gelesen'],
    ['de', 'test.onlyEnglish', 'Only in English'],
    ['de', 'test.word', 'Wait 7 s'],
    ['xx', 'app.1fedc125fce0', '7% read'],
  ])('%s / %s falls back to English where the language has no text', (language, key, expected) => {
    expect(lookupMessage(language, key, { p0: 7, seconds: 7 })).toBe(expected);
  });

  it.each(['no.suchKey', 'constructor', '__proto__', 'toString'])('throws for %s that no catalog holds', (key) => {
    expect(() => lookupMessage('de', key)).toThrow(new Error(`Missing message: ${key}`));
  });

  it('translate follows the current language', () => {
    expect(translate('test.two', { p0: 3, p1: 1 })).toBe('1 of 3');
    setLanguage('de');
    expect(translate('test.two', { p0: 3, p1: 1 })).toBe('1 von 3');
  });
});
