import type { ReactElement, ReactNode } from 'react';
import { translate } from '../../l10n';
import '../../dialogs/buttons.css';

/** An icon button of a reader's toolbar, named and titled by one message. */
export function ToolbarButton(props: {
  labelKey: string;
  disabled: boolean;
  onClick: () => void;
  children: ReactNode;
}): ReactElement {
  const label = translate(props.labelKey);
  return (
    <button
      type="button"
      className="icon-button"
      title={label}
      aria-label={label}
      disabled={props.disabled}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}
