import type { CSSProperties, FormEvent, KeyboardEvent, ReactElement, ReactNode, Ref } from 'react';
import './dialogs.css';

export interface ModalFrameProps {
  /** The box's own classes beside `dialog-frame`, which every frame carries; the backdrop's is `modal-backdrop` unless told. */
  className?: string;
  backdropClassName?: string;
  backdropStyle?: CSSProperties;
  style?: CSSProperties;
  /** The dialog's name, read from its title element or given as text. */
  labelledBy?: string;
  label?: string;
  /**
   * Closes on a press that starts on the backdrop itself. Left out by a dialog
   * that must stay until the reader answers it or its work ends.
   */
  onOutsidePress?: () => void;
  onKeyDown?: (event: KeyboardEvent) => void;
  /** Makes the box a form. */
  onSubmit?: (event: FormEvent) => void;
  /** The box's element when it is not a form: `section` where a dialog already was one. */
  element?: 'div' | 'section';
  boxRef?: Ref<HTMLElement>;
  children: ReactNode;
}

/**
 * The one modal frame: the backdrop over the application and the modal dialog
 * box on it. A press is read on pointer down, which comes first and alike for
 * a mouse, a finger or a pen.
 */
export function ModalFrame(props: ModalFrameProps): ReactElement {
  const { onOutsidePress, onSubmit } = props;
  const Box = onSubmit ? 'form' : (props.element ?? 'div');
  return (
    <div
      className={props.backdropClassName ?? 'modal-backdrop'}
      style={props.backdropStyle}
      onPointerDown={
        onOutsidePress &&
        ((event) => {
          if (event.target === event.currentTarget) onOutsidePress();
        })
      }
    >
      <Box
        ref={props.boxRef as Ref<never>}
        className={props.className ? `dialog-frame ${props.className}` : 'dialog-frame'}
        role="dialog"
        aria-modal="true"
        aria-label={props.label}
        aria-labelledby={props.labelledBy}
        style={props.style}
        onKeyDown={props.onKeyDown}
        onSubmit={
          onSubmit &&
          ((event: FormEvent) => {
            event.preventDefault();
            onSubmit(event);
          })
        }
      >
        {props.children}
      </Box>
    </div>
  );
}
