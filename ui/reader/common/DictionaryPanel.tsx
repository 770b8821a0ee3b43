import { useEffect, useState, type ReactElement } from 'react';
import { useLatest } from '../../core/useLatest';
import { isNativeIos } from '../../host/platform';
import { translate, useLanguage } from '../../l10n';
import { dictionaryWord, lookupDefinition, openSystemDictionary } from './dictionary';
import type { ToolbarSelection } from './readerTypes';
import { dictionaryPanelPlacement, windowViewport } from './floatingPlacement';

export interface DictionaryPanelProps {
  selection: ToolbarSelection;
  onClose: () => void;
}

interface Lookup {
  word: string;
  definition: string | null;
  failed: boolean;
}

export function DictionaryPanel({ selection, onClose }: DictionaryPanelProps): ReactElement | null {
  useLanguage();
  const word = dictionaryWord(selection.quote) ?? selection.quote;
  const [lookup, setLookup] = useState<Lookup | null>(null);
  const close = useLatest(onClose);

  useEffect(() => {
    let current = true;
    const settle = (result: Lookup) => {
      if (current) setLookup(result);
    };
    if (isNativeIos()) {
      openSystemDictionary(word).then(
        () => {
          if (current) close.current();
        },
        () => settle({ word, definition: null, failed: true }),
      );
    } else {
      lookupDefinition(word).then(
        (definition) => settle({ word, definition, failed: false }),
        () => settle({ word, definition: null, failed: true }),
      );
    }
    return () => {
      current = false;
    };
  }, [word]);

  if (!lookup || lookup.word !== word) return null;
  let body = translate('app.aa3ab54195bb');
  if (lookup.failed) body = translate('app.28dfab01c0d7');
  else if (lookup.definition) body = lookup.definition;
  const { left, top, width } = dictionaryPanelPlacement(selection.anchor, windowViewport());
  return (
    <div
      className="dictionary-panel"
      role="dialog"
      aria-label={translate('app.1272a2eb7d90', { p0: word })}
      style={{ left, top, width }}
    >
      <div className="dictionary-panel-header">
        <strong>{word}</strong>
        <button type="button" aria-label={translate('app.d259f785af59')} onClick={onClose}>
          ×
        </button>
      </div>
      <p className="dictionary-definition">{body}</p>
      <p className="dictionary-footnote">{translate('app.94a935023b60')}</p>
    </div>
  );
}
