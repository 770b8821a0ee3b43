import { languages } from './languages';
import { setLanguage, useLanguage } from './language';
import { translate } from './messages';
import './languageSwitcher.css';

export interface LanguageSwitcherProps {
  compact?: boolean;
}

export function LanguageSwitcher({ compact = false }: LanguageSwitcherProps) {
  const language = useLanguage();
  const className = compact ? 'language-switcher language-switcher-compact' : 'language-switcher';
  return (
    <label className={className} title={translate('common.switchLanguage')}>
      <svg
        width="18"
        height="18"
        viewBox="0 0 24 24"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.6"
        aria-hidden="true"
      >
        <circle cx="12" cy="12" r="9" />
        <ellipse cx="12" cy="12" rx="4" ry="9" />
        <line x1="3" y1="12" x2="21" y2="12" />
      </svg>
      <select
        aria-label={translate('common.language')}
        value={language}
        onChange={(event) => setLanguage(event.target.value)}
      >
        {languages.map((row) => (
          <option key={row.code} value={row.code}>
            {row.name}
          </option>
        ))}
      </select>
    </label>
  );
}
