import type { MouseEvent, ReactElement } from 'react';
import { translate } from '../l10n';
import type { StartedDeviceSignIn } from './signInForm';

export interface ConnectionPanelProps {
  connection: StartedDeviceSignIn;
  onOpenConnection: () => void;
  onCancel: () => void;
}

/** A browser device sign-in waiting for approval on the service's page. */
export function ConnectionPanel({ connection, onOpenConnection, onCancel }: ConnectionPanelProps): ReactElement {
  // The page opens through the app's checked opener, never by following the link.
  const open = (event: MouseEvent) => {
    event.preventDefault();
    onOpenConnection();
  };
  return (
    <div className="connection-panel">
      {connection.provider !== 'google' && <p className="connection-code" dir="ltr">{connection.userCode}</p>}
      <a className="connection-link" href={connection.verificationUrl} target="_blank" rel="noreferrer" onClick={open}>
        {translate('app.5af77a441cc1')}
      </a>
      <p className="connection-wait">{translate('app.abb001316ea8')}</p>
      <button type="button" className="link-button" onClick={onCancel}>
        {translate('app.747b0f9082e6')}
      </button>
    </div>
  );
}
