import { useEffect, useRef, type ReactElement } from 'react';
import { ModalFrame } from '../dialogs/ModalFrame';
import { translate, useLanguage } from '../l10n';
import '../dialogs/buttons.css';

export interface SignInDialogProps {
  screen: ReactElement;
  onClose: () => void;
}

/** The sign-in screen over the application, for a reader who is signed in already. */
export function SignInDialog({ screen, onClose }: SignInDialogProps): ReactElement {
  useLanguage();
  const box = useRef<HTMLElement>(null);
  useEffect(() => {
    box.current?.querySelector<HTMLElement>('input, button')?.focus();
  }, []);
  return (
    <ModalFrame
      className="account-dialog account-auth-dialog"
      label={translate('app.d9a999a7c8e8')}
      onOutsidePress={onClose}
      boxRef={box}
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
    </ModalFrame>
  );
}
