import { useRef, type ReactElement } from 'react';
import type { PaletteKey } from '../../excerpts/palette';
import { translate, useLanguage } from '../../l10n';
import { useToolbarPlace } from './floatingToolbar';
import type { SelectionAnchor } from './readerTypes';
import { ShortcutColorButtons } from './ShortcutColorButtons';

export interface RegionToolbarProps {
  anchor: SelectionAnchor;
  onColor: (color: PaletteKey) => void;
  onCancel: () => void;
}

/** Presses on it go through: a captured region holds no text selection to keep. */
export function RegionToolbar({ anchor, onColor, onCancel }: RegionToolbarProps): ReactElement {
  useLanguage();
  const toolbar = useRef<HTMLDivElement>(null);
  const place = useToolbarPlace(toolbar, anchor);
  return (
    <div
      ref={toolbar}
      className="selection-toolbar"
      role="toolbar"
      aria-label={translate('app.5ba40165f54a')}
      style={place}
    >
      <ShortcutColorButtons
        name={(label) => translate('app.a378493f630d', { p0: label })}
        tooltip={false}
        onColor={onColor}
      />
      <span className="selection-toolbar-divider" />
      <button type="button" onClick={onCancel}>
        {translate('app.2cd0f3be8738')}
      </button>
    </div>
  );
}
