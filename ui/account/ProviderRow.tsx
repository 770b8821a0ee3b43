import type { ReactElement } from 'react';
import { translate } from '../l10n';
import { AppleMark, GoogleMark } from './ProviderMarks';
import type { Provider, ProviderFlags } from './signInProviders';

export interface ProviderRowProps {
  offered: ProviderFlags;
  busy: boolean;
  googleChosen: boolean;
  onProvider: (provider: Provider) => void;
}

export function ProviderRow({ offered, busy, googleChosen, onProvider }: ProviderRowProps): ReactElement {
  return (
    <>
      <div className="auth-separator">
        <span>{translate('app.7e5d7a405827')}</span>
      </div>
      <div className="auth-providers" aria-busy={busy}>
        {offered.google && (
          <button type="button" className="auth-provider" disabled={busy} onClick={() => onProvider('google')}>
            <GoogleMark />
            <span>{busy && googleChosen ? translate('app.7281e973958f') : 'Google'}</span>
          </button>
        )}
        {offered.apple && (
          <button type="button" className="auth-provider" disabled={busy} onClick={() => onProvider('apple')}>
            <AppleMark />
            <span>Apple</span>
          </button>
        )}
      </div>
    </>
  );
}
