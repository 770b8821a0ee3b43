import { translate, useLanguage } from '../../l10n';
import { privacyPolicyUrl, termsOfServiceUrl } from './serviceConfig';
import './legalLinks.css';

function isHttps(url: string): boolean {
  try {
    return new URL(url).protocol === 'https:';
  } catch {
    return false;
  }
}

export function LegalLinks() {
  useLanguage();
  if (!isHttps(privacyPolicyUrl) || !isHttps(termsOfServiceUrl)) return null;
  return (
    <nav className="app-legal-links" aria-label={translate('app.8b7bc99de5ac')}>
      <a href={privacyPolicyUrl} target="_blank" rel="noreferrer">
        {translate('app.e464b41fd5c4')}
      </a>
      <a href={termsOfServiceUrl} target="_blank" rel="noreferrer">
        {translate('app.9303687a9ccf')}
      </a>
    </nav>
  );
}
