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
    l10n.startLanguage();
    expect(l10n.currentLanguage()).toBe('zh-Hant');
    expect(document.documentElement.lang).toBe('zh-Hant');
    expect(document.documentElement.dir).toBe('ltr');
  });

  it('ignores a stored value outside the table and leaves it stored', async () => {
    localStorage.setItem('tervalon.language', 'klingon');
    preferLanguages(['xx', 'de-AT', 'fr']);
    const l10n = await freshRuntime();
    l10n.startLanguage();
    expect(l10n.currentLanguage()).toBe('de');
    expect(localStorage.getItem('tervalon.language')).toBe('klingon');
  });

  it('falls back to English and does not store a preferred language', async () => {
    preferLanguages(['he', 'ru']);
    const l10n = await freshRuntime();
    l10n.startLanguage();
    expect(l10n.currentLanguage()).toBe('en');
    expect(localStorage.getItem('tervalon.language')).toBeNull();
  });

  it('survives a failing local storage', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    preferLanguages(['ja']);
    const l10n = await freshRuntime();
    l10n.startLanguage();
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
    l10n.setLanguage(code);
    expect(document.documentElement.lang).toBe(lang);
    expect(document.documentElement.dir).toBe(dir);
    expect(localStorage.getItem('tervalon.language')).toBe(l10n.currentLanguage());
  });

  it('ignores an unsupported value entirely', async () => {
    const l10n = await freshRuntime();
    l10n.setLanguage('fr');
    const listener = vi.fn();
    l10n.subscribeLanguage(listener);
    l10n.setLanguage('xx');
    expect(listener).not.toHaveBeenCalled();
    expect(l10n.currentLanguage()).toBe('fr');
    expect(document.documentElement.lang).toBe('fr');
  });

  it('stores and notifies in order even when the language is already current', async () => {
    const l10n = await freshRuntime();
    l10n.setLanguage('ko');
    localStorage.removeItem('tervalon.language');
    const calls: string[] = [];
    l10n.subscribeLanguage(() => calls.push('first'));
    l10n.subscribeLanguage(() => calls.push('second'));
    l10n.setLanguage('ko');
    expect(calls).toEqual(['first', 'second']);
    expect(localStorage.getItem('tervalon.language')).toBe('ko');
  });

  it('keeps the choice for the page when storage refuses to write', async () => {
    const l10n = await freshRuntime();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    l10n.setLanguage('it');
    expect(l10n.currentLanguage()).toBe('it');
  });
});

describe('LanguageSwitcher', () => {
  it('lists the table in order and two switchers follow every change', async () => {
    const l10n = await freshRuntime();
    l10n.setLanguage('en');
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
    expect(selects.map((s) => s.value)).toEqual(['ar', 'ar']);
    expect(document.documentElement.dir).toBe('rtl');

    act(() => l10n.setLanguage('de'));
    expect(selects.map((s) => s.value)).toEqual(['de', 'de']);
  });
});
