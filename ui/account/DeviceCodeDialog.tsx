import { useId, type ReactElement } from 'react';
import { ModalFrame } from '../dialogs/ModalFrame';
import { translate, useLanguage } from '../l10n';
import type { StartedDeviceSignIn } from './signInForm';
import '../dialogs/buttons.css';

export interface DeviceCodeDialogProps {
  connection: StartedDeviceSignIn;
  /** Ends the device sign-in, and with it the polling. */
  onClose: () => void;
  /** Opens the connection page through the app's checked opener. */
  onOpenConnection: () => void;
}

/** A browser device sign-in that runs on while the sign-in screen is closed. */
export function DeviceCodeDialog({ connection, onClose, onOpenConnection }: DeviceCodeDialogProps): ReactElement {
  useLanguage();
  const titleId = useId();
  return (
    <ModalFrame className="device-code-dialog" label={translate('app.9d9348850984')}>
      <div className="dialog-header">
        <h2 id={titleId}>{translate('app.0198d3ed388b')}</h2>
        <button type="button" className="icon-button" aria-label={translate('app.3fd47edce45b')} onClick={onClose}>
          ×
        </button>
      </div>
      <p>{translate('app.6008376291e4')}</p>
      <p className="device-code" dir="ltr">{connection.userCode}</p>
      <a
        className="device-code-link"
        href={connection.verificationUrl}
        target="_blank"
        rel="noreferrer"
        onClick={(event) => {
          event.preventDefault();
          onOpenConnection();
        }}
      >
        {connection.verificationUrl}
      </a>
      <p>{translate('app.2176fc45a51c')}</p>
    </ModalFrame>
  );
}
