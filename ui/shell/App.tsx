import { LanguageSwitcher, translate, useLanguage } from '../l10n';

// Stand-in root component until the application screens land.
export function App() {
  useLanguage();
  return (
    <main id="app-ready">
      <h1>Tervalon</h1>
      <p>{translate('help.title')}</p>
      <LanguageSwitcher />
    </main>
  );
}
