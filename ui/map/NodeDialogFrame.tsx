import { useId, useRef, type ReactElement, type ReactNode } from 'react';
import { ModalFrame } from '../dialogs/ModalFrame';
import { translate } from '../l10n';
import type { MapNode } from '../store/types';
import { useDialogFocus } from '../dialogs/dialogFocus';
import './map.css';
import '../dialogs/buttons.css';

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
 * The node dialogs' frame: the modal frame that a press on its backdrop
 * closes, with a title row and close button and the node's title.
 */
export function NodeDialogFrame(props: NodeDialogFrameProps): ReactElement {
  const { onClose, onSubmit } = props;
  const box = useRef<HTMLElement>(null);
  const titleId = useId();
  const onKeyDown = useDialogFocus(box, onClose, props.initialFocus);
  return (
    <ModalFrame
      className={props.className}
      labelledBy={titleId}
      onOutsidePress={onClose}
      onKeyDown={onKeyDown}
      onSubmit={onSubmit}
      boxRef={box}
    >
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
    </ModalFrame>
  );
}
