import { useId, useRef, type FormEvent, type ReactElement, type ReactNode, type RefObject } from 'react';
import { translate } from '../l10n';
import type { MapNode } from '../store/types';
import { useDialogFocus } from '../dialogs/dialogFocus';
import './map.css';

export interface NodeDialogFrameProps {
  title: string;
  node: MapNode;
  className: string;
  onClose: () => void;
  /** Makes the dialog box a form. */
  onSubmit?: () => void;
  /** The element that takes the focus on opening; the first control without one. */
  initialFocus?: (box: HTMLElement) => HTMLElement | null;
  children: ReactNode;
}

/**
 * The modal frame of the node dialogs: the backdrop that a press of its own
 * closes, the dialog box with its title row and close button, the node's title.
 */
export function NodeDialogFrame(props: NodeDialogFrameProps): ReactElement {
  const { onClose, onSubmit } = props;
  const box = useRef<HTMLElement>(null);
  const titleId = useId();
  const onKeyDown = useDialogFocus(box, onClose, props.initialFocus);
  const content = (
    <>
      <div className="dialog-header">
        <h2 id={titleId}>{props.title}</h2>
        <button type="button" className="icon-button" aria-label={translate('app.3fd47edce45b')} onClick={onClose}>
          ×
        </button>
      </div>
      <p className="node-dialog-title" title={props.node.title}>
        {props.node.title}
      </p>
      {props.children}
    </>
  );
  const shared = {
    className: `node-dialog ${props.className}`,
    role: 'dialog',
    'aria-modal': true,
    'aria-labelledby': titleId,
    onKeyDown,
  } as const;
  return (
    <div
      className="modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      {onSubmit ? (
        <form
          ref={box as RefObject<HTMLFormElement>}
          {...shared}
          onSubmit={(event: FormEvent) => {
            event.preventDefault();
            onSubmit();
          }}
        >
          {content}
        </form>
      ) : (
        <div ref={box as RefObject<HTMLDivElement>} {...shared}>
          {content}
        </div>
      )}
    </div>
  );
}
