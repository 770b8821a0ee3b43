import { useEffect, useRef, useState, type ReactElement } from 'react';
import { copyToClipboard } from '../../host/clipboard';
import { NodeActionIcon } from '../../excerpts/NodeActionIcon';
import type { PaletteKey } from '../../excerpts/palette';
import { translate, useLanguage } from '../../l10n';
import { dictionaryWord, hasSystemDictionary } from './dictionary';
import { useMousePressGuard, useToolbarPlace } from './floatingToolbar';
import type { ToolbarSelection } from './readerTypes';
import { ShortcutColorButtons } from './ShortcutColorButtons';

export type CopyStatus = 'idle' | 'copied' | 'error';

const copyStatusMs = 1800;

function MarkIcon({ path }: { path: string }): ReactElement {
  return (
    <svg
      width={21}
      height={21}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <path d={path} />
    </svg>
  );
}

/** The dictionary button, where the host has a dictionary and the quote holds a word. */
export function DictionaryButton({ quote, onClick }: { quote: string; onClick: () => void }): ReactElement | null {
  if (!hasSystemDictionary() || !dictionaryWord(quote)) return null;
  const name = translate('app.0d0b3d77489d');
  return (
    <button type="button" aria-label={name} title={name} onClick={onClick}>
      {translate('app.854581a8f04c')}
    </button>
  );
}

function CopyButton({ quote }: { quote: string }): ReactElement {
  const [status, setStatus] = useState<CopyStatus>('idle');
  useEffect(() => setStatus('idle'), [quote]);
  useEffect(() => {
    if (status === 'idle') return;
    const timer = setTimeout(() => setStatus('idle'), copyStatusMs);
    return () => clearTimeout(timer);
  }, [status]);

  const name = translate('app.6e405d9a0c67');
  let className = 'reader-action-icon';
  if (status === 'copied') className += ' is-copied';
  if (status === 'error') className += ' is-copy-error';
  return (
    <>
      <button
        type="button"
        className={className}
        aria-label={name}
        title={name}
        onClick={() => {
          copyToClipboard(quote).then(
            () => setStatus('copied'),
            () => setStatus('error'),
          );
        }}
      >
        {status === 'idle' && <NodeActionIcon action="copy" />}
        {status === 'copied' && <MarkIcon path="m4 12 5 5L20 6" />}
        {status === 'error' && <MarkIcon path="m6 6 12 12M18 6 6 18" />}
      </button>
      <span className="reader-copy-status" role="status" aria-live="polite">
        {status === 'copied' && translate('reader.copied')}
        {status === 'error' && translate('reader.copyFailed')}
      </span>
    </>
  );
}

export interface SelectionToolbarProps {
  selection: ToolbarSelection;
  onColor: (color: PaletteKey) => void;
  onNote: () => void;
  onDictionary: () => void;
}

export function SelectionToolbar({ selection, onColor, onNote, onDictionary }: SelectionToolbarProps): ReactElement {
  useLanguage();
  const toolbar = useRef<HTMLDivElement>(null);
  const place = useToolbarPlace(toolbar, selection.anchor);
  const guard = useMousePressGuard();
  const noteName = translate('app.6d685a9c1770');
  return (
    <div
      ref={toolbar}
      className="selection-toolbar"
      role="toolbar"
      aria-label={translate('app.902e2edb9694')}
      style={place}
      {...guard}
    >
      <CopyButton quote={selection.quote} />
      <span className="selection-toolbar-divider" />
      <ShortcutColorButtons
        name={(label) => translate('app.e6b20753c41c', { p0: label })}
        tooltip
        onColor={onColor}
      />
      <span className="selection-toolbar-divider" />
      <button type="button" className="reader-action-icon" aria-label={noteName} title={noteName} onClick={onNote}>
        <NodeActionIcon action="note" />
      </button>
      <DictionaryButton quote={selection.quote} onClick={onDictionary} />
    </div>
  );
}
