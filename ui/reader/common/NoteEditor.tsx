import { useId, useRef, useState, type ReactElement } from 'react';
import { useDialogFocus } from '../../dialogs/dialogFocus';
import { ModalFrame } from '../../dialogs/ModalFrame';
import { translate, useLanguage } from '../../l10n';
import type { NoteDraft } from './readerTypes';
import '../../dialogs/buttons.css';

export interface NoteEditorProps {
  draft: NoteDraft;
  onSave: (text: string) => void;
  onClose: () => void;
}

export function NoteEditor({ draft, onSave, onClose }: NoteEditorProps): ReactElement {
  useLanguage();
  const [text, setText] = useState(() => draft.node?.note ?? '');
  const box = useRef<HTMLFormElement>(null);
  const titleId = useId();
  const onKeyDown = useDialogFocus(box, onClose, (element) => element.querySelector('textarea'));
  return (
    <ModalFrame
      className="note-editor"
      labelledBy={titleId}
      boxRef={box}
      onOutsidePress={onClose}
      onKeyDown={onKeyDown}
      onSubmit={() => {
        const note = text.trim();
        // An existing note may be emptied; a new one needs some text.
        if (note || draft.node) onSave(note);
      }}
    >
        <div className="dialog-header">
          <h2 id={titleId}>{translate(draft.node ? 'app.8b4e65c2ce13' : 'app.6d685a9c1770')}</h2>
          <button type="button" className="icon-button" aria-label={translate('app.3fd47edce45b')} onClick={onClose}>
            ×
          </button>
        </div>
        <blockquote>{draft.quote}</blockquote>
        <label>
          {translate('app.70470d8208e6')}
          <textarea
            rows={6}
            placeholder={translate('app.c937698c88cd')}
            value={text}
            onChange={(event) => setText(event.target.value)}
          />
        </label>
        <div className="note-editor-actions">
          <button type="button" onClick={onClose}>
            {translate('app.2cd0f3be8738')}
          </button>
          <button type="submit" className="primary-button">
            {translate('app.9ee3e0eb6ee2')}
          </button>
        </div>
    </ModalFrame>
  );
}
