import { useRef, type CSSProperties, type ReactElement } from 'react';
import { ModalFrame } from '../dialogs/ModalFrame';
import { translate, useLanguage } from '../l10n';
import type { HighlightStyle, MapNode } from '../store/types';
import { useDialogFocus } from '../dialogs/dialogFocus';
import type { Point } from './mapTypes';
import { highlightPalette, validSourceColor } from '../excerpts/palette';
import './map.css';

export interface PaletteDialogProps {
  node: MapNode;
  /** The screen point the dialog opens beside; centred without one. */
  anchor: Point | null;
  onColor: (color: string) => void;
  /** `undefined` is the default style. */
  onStyle: (style: HighlightStyle | undefined) => void;
  onClose: () => void;
}

const styles: readonly { style: HighlightStyle | undefined; labelKey: string }[] = [
  { style: undefined, labelKey: 'palette.default' },
  { style: 'fill', labelKey: 'palette.fill' },
  { style: 'fill-underline', labelKey: 'palette.fill-underline' },
  { style: 'underline', labelKey: 'palette.underline' },
];

function placement(anchor: Point | null): CSSProperties {
  if (!anchor) return { left: 'max(12px, calc(50% - 170px))', top: 'max(12px, calc(50% - 175px))' };
  return {
    left: Math.max(12, Math.min(window.innerWidth - 352, anchor.x + 12)),
    top: Math.max(12, Math.min(window.innerHeight - 360, anchor.y - 180)),
  };
}

export function PaletteDialog({ node, anchor, onColor, onStyle, onClose }: PaletteDialogProps): ReactElement {
  useLanguage();
  const panel = useRef<HTMLElement>(null);
  const onKeyDown = useDialogFocus(panel, onClose, (box) => box.querySelector<HTMLElement>('button[aria-pressed="true"]'));
  const source = validSourceColor(node);
  const styleLabel = translate('palette.style');

  return (
    <ModalFrame
      backdropClassName="node-palette-backdrop"
      className="palette-panel"
      label={translate('palette.title')}
      style={placement(anchor)}
      onOutsidePress={onClose}
      onKeyDown={onKeyDown}
      boxRef={panel}
    >
      <div className="palette-swatches">
        {highlightPalette.map((entry) => {
          const label = translate(entry.labelKey);
          const selected = source ? source.toLowerCase() === entry.strong.toLowerCase() : node.color === entry.key;
          return (
            <button
              key={entry.key}
              type="button"
              className={selected ? 'palette-swatch is-selected' : 'palette-swatch'}
              style={{ background: entry.fill }}
              aria-label={label}
              title={label}
              aria-pressed={selected}
              onClick={() => onColor(entry.key)}
            />
          );
        })}
      </div>
      <div className="palette-styles" role="group" aria-label={styleLabel}>
        <span className="palette-styles-label">{styleLabel}</span>
        {styles.map(({ style, labelKey }) => {
          const label = translate(labelKey);
          return (
            <button
              key={labelKey}
              type="button"
              className="palette-style"
              aria-pressed={node.highlightStyle === style}
              title={label}
              onClick={() => onStyle(style)}
            >
              {style && <span className={`palette-style-sample is-${style}`} aria-hidden="true" />}
              <span>{label}</span>
            </button>
          );
        })}
      </div>
    </ModalFrame>
  );
}
