import { useSyncExternalStore } from 'react';
import { createStateStore } from '../core/stateStore';
import { chooseLanguage, languageInfo, normaliseLanguage } from './languages';

export const languageStorageKey = 'tervalon.language';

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

// A choice always tells the listeners, the same language again too.
const language = createStateStore({ code: detectLanguage() });

export function currentLanguage(): string {
  return language.getState().code;
}

export function applyDocumentLanguage(code: string = currentLanguage()): void {
  if (typeof document === 'undefined') return;
  const info = languageInfo(code);
  document.documentElement.setAttribute('lang', info.html);
  document.documentElement.setAttribute('dir', info.direction);
}

// Start-up: choose again now (storage may have changed since module load) and mark the page.
export function startLanguage(): void {
  language.update({ code: detectLanguage() });
  applyDocumentLanguage();
}

export function setLanguage(code: unknown): void {
  const chosen = normaliseLanguage(code);
  if (chosen === null) return;
  try {
    globalThis.localStorage?.setItem(languageStorageKey, chosen);
  } catch {
    // Without storage the choice lasts until the page reloads.
  }
  applyDocumentLanguage(chosen);
  language.replace({ code: chosen });
}

export function subscribeLanguage(listener: () => void): () => void {
  return language.subscribe(listener);
}

export function useLanguage(): string {
  return useSyncExternalStore(subscribeLanguage, currentLanguage, currentLanguage);
}
