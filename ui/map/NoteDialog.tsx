import type { ReactElement } from 'react';
import { translate, useLanguage } from '../l10n';
import type { MapNode } from '../store/types';
import { NodeDialogFrame } from './NodeDialogFrame';
import '../dialogs/buttons.css';

export interface NoteDialogProps {
  node: MapNode;
  text: string;
  onText: (text: string) => void;
  onSave: () => void;
  onClose: () => void;
}

export function NoteDialog({ node, text, onText, onSave, onClose }: NoteDialogProps): ReactElement {
  useLanguage();
  return (
    <NodeDialogFrame
      title={translate('app.2f890fcd1ddc')}
      node={node}
      className="note-dialog"
      onClose={onClose}
      onSubmit={onSave}
      initialFocus={(box) => box.querySelector('textarea')}
    >
      <textarea
        className="note-dialog-text"
        rows={6}
        aria-label={translate('app.70470d8208e6')}
        value={text}
        onChange={(event) => onText(event.target.value)}
      />
      <div className="dialog-actions">
        <button type="submit" className="primary-button">
          {translate('app.b3e264887d50')}
        </button>
      </div>
    </NodeDialogFrame>
  );
}
