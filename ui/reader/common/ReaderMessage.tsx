import type { ReactElement } from 'react';
import { translate } from '../../l10n';
import '../../dialogs/buttons.css';

/** Takes the place of the pages after a failure; only reopening the book leaves it. */
export function ReaderMessage({ text, onRetry }: { text: string; onRetry: () => void }): ReactElement {
  return (
    <div className="reader-message" role="alert">
      <p>{text}</p>
      <button type="button" className="text-button" onClick={onRetry}>
        {translate('app.395529eb268e')}
      </button>
    </div>
  );
}
