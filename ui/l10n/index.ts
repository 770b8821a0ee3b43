export { languages, languageInfo, normaliseLanguage, chooseLanguage } from './languages';
export type { LanguageInfo, TextDirection } from './languages';
export { englishMessages, messageCatalogs } from './catalogs';
export type { MessageCatalog } from './catalogs';
export {
  applyDocumentLanguage,
  currentLanguage,
  detectLanguage,
  languageStorageKey,
  setLanguage,
  startLanguage,
  subscribeLanguage,
  useLanguage,
} from './language';
export { lookupMessage, translate } from './messages';
export type { MessageParams } from './messages';
export { LanguageSwitcher } from './LanguageSwitcher';
export type { LanguageSwitcherProps } from './LanguageSwitcher';
