import type { ReactElement } from 'react';
import { translate } from '../l10n';

function SyncIcon(): ReactElement {
  return (
    <svg width="22" height="22" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.6" aria-hidden="true">
      <path d="M20 11a8 8 0 0 0-14.3-4.9L4 8" />
      <path d="M4 3v5h5" />
      <path d="M4 13a8 8 0 0 0 14.3 4.9L20 16" />
      <path d="M20 21v-5h-5" />
    </svg>
  );
}

function DevicesIcon(): ReactElement {
  return (
    <svg width="22" height="22" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.6" aria-hidden="true">
      <rect x="2" y="4" width="14" height="10" rx="1.5" />
      <path d="M6 18h6M9 14v4" />
      <rect x="17" y="8" width="5" height="12" rx="1.2" />
    </svg>
  );
}

/** The left column of the sign-in screen: what the workspace is for. */
export function SignInStory(): ReactElement {
  return (
    <section className="auth-story" aria-label={translate('web.dd9cb87b87a0')}>
      <p className="auth-story-label">{translate('web.76e05cd0310d')}</p>
      <h2 className="auth-story-title">
        {translate('web.cd116edc8137')}
        <br />
        {translate('web.ddd1f0a0eae4')}
      </h2>
      <p className="auth-story-text">{translate('web.9ca7c1ffce74')}</p>
      <ul className="auth-benefits">
        <li>
          <span className="auth-benefit-icon">
            <SyncIcon />
          </span>
          {translate('web.homeSyncTitle')}
        </li>
        <li>
          <span className="auth-benefit-icon">
            <DevicesIcon />
          </span>
          {translate('web.homePlatformsTitle')}
        </li>
      </ul>
      <p className="auth-story-footer">{translate('web.66ec19e7b64a')}</p>
    </section>
  );
}
