import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Runtime = typeof import('./index');

function preferLanguages(list: string[]) {
  vi.spyOn(navigator, 'languages', 'get').mockReturnValue(list);
}

async function freshRuntime(): Promise<Runtime> {
  vi.resetModules();
  return import('./index');
}

beforeEach(() => {
  localStorage.clear();
  document.documentElement.setAttribute('lang', 'zh-CN');
  document.documentElement.removeAttribute('dir');
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('language at start', () => {
  it('takes the stored choice over the preferred languages', async () => {
    localStorage.setItem('tervalon.language', 'zh-Hant');
    preferLanguages(['de-DE', 'en']);
    const l10n = await freshRuntime();
    const ready = l10n.startLanguage();
    // The first screen waits for this: until the catalog is in, nothing shows the choice half-way.
    expect(l10n.currentLanguage()).toBe('en');
    await ready;
    expect(l10n.currentLanguage()).toBe('zh-Hant');
    expect(l10n.translate('common.switchLanguage')).toBe('切換語言');
    expect(document.documentElement.lang).toBe('zh-Hant');
    expect(document.documentElement.dir).toBe('ltr');
  });

  it('ignores a stored value outside the table and leaves it stored', async () => {
    localStorage.setItem('tervalon.language', 'klingon');
    preferLanguages(['xx', 'de-AT', 'fr']);
    const l10n = await freshRuntime();
    await l10n.startLanguage();
    expect(l10n.currentLanguage()).toBe('de');
    expect(localStorage.getItem('tervalon.language')).toBe('klingon');
  });

  it('falls back to English and does not store a preferred language', async () => {
    preferLanguages(['he', 'ru']);
    const l10n = await freshRuntime();
    await l10n.startLanguage();
    expect(l10n.currentLanguage()).toBe('en');
    expect(localStorage.getItem('tervalon.language')).toBeNull();
  });

  it('survives a failing local storage', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    preferLanguages(['ja']);
    const l10n = await freshRuntime();
    await l10n.startLanguage();
    expect(l10n.currentLanguage()).toBe('ja');
  });
});

describe('setLanguage', () => {
  it.each([
    ['ar', 'ar', 'rtl'],
    ['zh', 'zh-Hans', 'ltr'],
    ['zh_tw', 'zh-Hant', 'ltr'],
  ])('%s marks the page with lang %s and dir %s', async (code, lang, dir) => {
    const l10n = await freshRuntime();
    await l10n.setLanguage(code);
    expect(document.documentElement.lang).toBe(lang);
    expect(document.documentElement.dir).toBe(dir);
    expect(localStorage.getItem('tervalon.language')).toBe(l10n.currentLanguage());
  });

  it('keeps the old texts until the new catalog is in, then changes texts, direction and storage together', async () => {
    const l10n = await freshRuntime();
    await l10n.setLanguage('en');
    const listener = vi.fn(() => [l10n.translate('common.switchLanguage'), document.documentElement.dir]);
    l10n.languageListeners.add(listener);
    const switching = l10n.setLanguage('ar');
    expect([l10n.currentLanguage(), l10n.translate('common.switchLanguage'), document.documentElement.dir]).toEqual([
      'en',
      'Change language',
      'ltr',
    ]);
    expect(localStorage.getItem('tervalon.language')).toBe('en');
    await switching;
    expect(listener.mock.results.map((result) => result.value)).toEqual([['تغيير اللغة', 'rtl']]);
    expect(localStorage.getItem('tervalon.language')).toBe('ar');
  });

  it.each([
    [['de', 'fr'], ['fr']],
    [['de', 'en'], ['en']],
    [['ja', 'ko', 'ja'], ['ja', 'ja']],
    [['it', 'it'], ['it', 'it']],
  ])('asked for %j in a row shows %j: a catalog that arrives after a later choice is not shown', async (asked, shown) => {
    const l10n = await freshRuntime();
    await l10n.setLanguage('en');
    const seen: string[] = [];
    l10n.languageListeners.add(() => seen.push(l10n.currentLanguage()));
    await Promise.all(asked.map((code) => l10n.setLanguage(code)));
    expect(seen).toEqual(shown);
    expect(l10n.currentLanguage()).toBe(asked.at(-1));
    expect(localStorage.getItem('tervalon.language')).toBe(asked.at(-1));
  });

  it('ignores an unsupported value entirely', async () => {
    const l10n = await freshRuntime();
    await l10n.setLanguage('fr');
    const listener = vi.fn();
    l10n.languageListeners.add(listener);
    await l10n.setLanguage('xx');
    expect(listener).not.toHaveBeenCalled();
    expect(l10n.currentLanguage()).toBe('fr');
    expect(document.documentElement.lang).toBe('fr');
  });

  it('stores and notifies in order even when the language is already current', async () => {
    const l10n = await freshRuntime();
    await l10n.setLanguage('ko');
    localStorage.removeItem('tervalon.language');
    const calls: string[] = [];
    l10n.languageListeners.add(() => calls.push('first'));
    l10n.languageListeners.add(() => calls.push('second'));
    await l10n.setLanguage('ko');
    expect(calls).toEqual(['first', 'second']);
    expect(localStorage.getItem('tervalon.language')).toBe('ko');
  });

  it('keeps the choice for the page when storage refuses to write', async () => {
    const l10n = await freshRuntime();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    await l10n.setLanguage('it');
    expect(l10n.currentLanguage()).toBe('it');
  });
});

describe('LanguageSwitcher', () => {
  it('lists the table in order and two switchers follow every change', async () => {
    const l10n = await freshRuntime();
    await l10n.setLanguage('en');
    render(
      <>
        <l10n.LanguageSwitcher />
        <l10n.LanguageSwitcher compact />
      </>,
    );
    const selects = screen.getAllByRole<HTMLSelectElement>('combobox', { name: 'Language' });
    expect(selects).toHaveLength(2);
    expect([...selects[0]!.options].map((o) => o.text)).toEqual(l10n.languages.map((row) => row.name));
    expect(selects[1]!.closest('label')?.className).toBe('language-switcher language-switcher-compact');
    expect(selects[0]!.closest('label')?.title).toBe('Change language');

    await userEvent.selectOptions(selects[1]!, 'ar');
    await vi.waitFor(() => expect(selects.map((s) => s.value)).toEqual(['ar', 'ar']));
    expect(document.documentElement.dir).toBe('rtl');

    await act(() => l10n.setLanguage('de'));
    expect(selects.map((s) => s.value)).toEqual(['de', 'de']);
  });
});
