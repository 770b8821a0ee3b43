import { useSyncExternalStore } from 'react';
import { loadCatalog, loadedCatalog } from './catalogs';
import { chooseLanguage, languageInfo, normaliseLanguage } from './languages';

export const languageStorageKey = 'tervalon.language';

export const languageListeners = new Set<() => void>();

function readStoredLanguage(): string | null {
  try {
    return normaliseLanguage(globalThis.localStorage?.getItem(languageStorageKey));
  } catch {
    return null;
  }
}

function preferredLanguages(): string {
  return typeof navigator === 'undefined' ? '' : (navigator.languages ?? []).join(',');
}

// The stored choice wins; a language picked from the browser's preferences is not stored.
export function detectLanguage(): string {
  return readStoredLanguage() ?? chooseLanguage(preferredLanguages());
}

// The language the page shows: its catalog is always loaded.
let current = 'en';
// The language last asked for; a catalog that arrives after another was asked for is not shown.
let wanted = current;

export function currentLanguage(): string {
  return current;
}

export function applyDocumentLanguage(): void {
  if (typeof document === 'undefined') return;
  const info = languageInfo(current);
  document.documentElement.setAttribute('lang', info.html);
  document.documentElement.setAttribute('dir', info.direction);
}

/**
 * Shows `language` once its catalog is loaded, so the texts, the page's
 * direction and the switchers change together, never through English or keys.
 * A catalog that cannot be loaded leaves the page as it is.
 */
async function show(language: string, then: () => void): Promise<void> {
  wanted = language;
  if (!loadedCatalog(language)) {
    try {
      await loadCatalog(language);
    } catch {
      return;
    }
    if (wanted !== language) return;
  }
  current = language;
  applyDocumentLanguage();
  then();
}

/**
 * Start-up: chooses the language (storage may have changed since module load)
 * and settles once its texts can be shown; the first screen waits for it.
 */
export function startLanguage(): Promise<void> {
  applyDocumentLanguage();
  return show(detectLanguage(), () => {
    for (const listener of [...languageListeners]) listener();
  });
}

export function setLanguage(code: unknown): Promise<void> {
  const language = normaliseLanguage(code);
  if (language === null) return Promise.resolve();
  return show(language, () => {
    try {
      globalThis.localStorage?.setItem(languageStorageKey, language);
    } catch {
      // Without storage the choice lasts until the page reloads.
    }
    for (const listener of [...languageListeners]) listener();
  });
}

function subscribe(listener: () => void): () => void {
  languageListeners.add(listener);
  return () => {
    languageListeners.delete(listener);
  };
}

export function useLanguage(): string {
  return useSyncExternalStore(subscribe, currentLanguage, currentLanguage);
}
