import { useSyncExternalStore } from 'react';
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

let current = detectLanguage();

export function currentLanguage(): string {
  return current;
}

export function applyDocumentLanguage(): void {
  if (typeof document === 'undefined') return;
  const info = languageInfo(current);
  document.documentElement.setAttribute('lang', info.html);
  document.documentElement.setAttribute('dir', info.direction);
}

// Start-up: choose again now (storage may have changed since module load) and mark the page.
export function startLanguage(): void {
  current = detectLanguage();
  applyDocumentLanguage();
}

export function setLanguage(code: unknown): void {
  const language = normaliseLanguage(code);
  if (language === null) return;
  current = language;
  try {
    globalThis.localStorage?.setItem(languageStorageKey, language);
  } catch {
    // Without storage the choice lasts until the page reloads.
  }
  applyDocumentLanguage();
  for (const listener of [...languageListeners]) listener();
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
