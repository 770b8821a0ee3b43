import { englishMessages, messageCatalogs } from './catalogs';
import { currentLanguage } from './language';

export type MessageParams = Readonly<Record<string, unknown>>;

const placeholder = /\{([A-Za-z0-9_]+)\}/g;

function catalogText(language: string, key: string): unknown {
  const catalog = Object.hasOwn(messageCatalogs, language) ? messageCatalogs[language] : undefined;
  const own = catalog && Object.hasOwn(catalog, key) ? catalog[key] : undefined;
  if (own !== undefined && own !== null) return own;
  return Object.hasOwn(englishMessages, key) ? englishMessages[key] : undefined;
}

export function lookupMessage(language: string, key: string, params: MessageParams = {}): string {
  const text = catalogText(language, key);
  if (typeof text !== 'string') throw new Error(`Missing message: ${key}`);
  // One pass: a value that itself looks like a placeholder is shown as it is.
  return text.replace(placeholder, (whole, name: string) =>
    Object.hasOwn(params, name) ? String(params[name]) : whole,
  );
}

export function translate(key: string, params: MessageParams = {}): string {
  return lookupMessage(currentLanguage(), key, params);
}
