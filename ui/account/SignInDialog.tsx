import { useEffect, useRef, type ReactElement } from 'react';
import { translate, useLanguage } from '../l10n';

export interface SignInDialogProps {
  screen: ReactElement;
  onClose: () => void;
}

/** The sign-in screen over the application, for a reader who is signed in already. */
export function SignInDialog({ screen, onClose }: SignInDialogProps): ReactElement {
  useLanguage();
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    box.current?.querySelector<HTMLElement>('input, button')?.focus();
  }, []);
  return (
    <div
      className="modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={box}
        className="node-dialog account-dialog account-auth-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={translate('app.d9a999a7c8e8')}
      >
        <button
          type="button"
          className="icon-button account-auth-close"
          aria-label={translate('app.3fd47edce45b')}
          onClick={onClose}
        >
          ×
        </button>
        {screen}
      </div>
    </div>
  );
}
