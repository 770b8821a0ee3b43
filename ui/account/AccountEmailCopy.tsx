import { useEffect, useRef, useState, type ReactElement } from 'react';
import { translate, useLanguage } from '../l10n';
import { copyToClipboard } from '../host/clipboard';

type CopyStatus = 'idle' | 'copied' | 'error';

const statusMs = 1800;

export interface AccountEmailCopyProps {
  email: string;
  primary?: boolean;
  /** Puts the text on the clipboard; the app's clipboard helper unless a test passes one. */
  copy?: (text: string) => Promise<void>;
}

export function AccountEmailCopy({ email, primary = false, copy = copyToClipboard }: AccountEmailCopyProps): ReactElement {
  useLanguage();
  const [status, setStatus] = useState<CopyStatus>('idle');
  // Counts address changes and the unmount: a press made before one of them reports nothing.
  const era = useRef(0);

  useEffect(() => {
    setStatus('idle');
    return () => {
      era.current += 1;
    };
  }, [email]);

  useEffect(() => {
    if (status === 'idle') return;
    const timer = setTimeout(() => setStatus('idle'), statusMs);
    return () => clearTimeout(timer);
  }, [status]);

  const press = () => {
    const pressedIn = era.current;
    copy(email).then(
      () => {
        if (era.current === pressedIn) setStatus('copied');
      },
      () => {
        if (era.current === pressedIn) setStatus('error');
      },
    );
  };

  const label = translate('account.copyEmail');
  const statusText = status === 'copied' ? translate('reader.copied') : status === 'error' ? translate('reader.copyFailed') : '';
  return (
    <div className={primary ? 'account-email-copy is-primary' : 'account-email-copy'}>
      <button type="button" title={label} aria-label={`${label}: ${email}`} onClick={press}>
        {email}
      </button>
      <span className="account-email-copy-status" role="status" aria-live="polite">
        {statusText}
      </span>
    </div>
  );
}
