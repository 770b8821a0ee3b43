import type { ReactElement } from 'react';
import { translate } from '../../l10n';

/** Stands over the reader's empty panel until the book's first page shows. */
export function ReaderLoading(): ReactElement {
  return (
    <div className="reader-loading" role="status">
      <span className="reader-loading-wheel" aria-hidden="true" />
      <span>{translate('reader.opening')}</span>
    </div>
  );
}
