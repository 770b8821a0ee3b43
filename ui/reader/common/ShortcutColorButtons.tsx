// One button per shortcut colour, in the order the reader last used them.
import type { ReactElement } from 'react';
import { paletteEntry, paletteLabel, type PaletteKey } from '../../excerpts/palette';
import { recordColorUse, useShortcutColors } from '../../excerpts/shortcutColors';

export interface ShortcutColorButtonsProps {
  /** The button's name for a colour label. */
  name: (label: string) => string;
  /** Whether the name also shows as a tooltip. */
  tooltip: boolean;
  onColor: (color: PaletteKey) => void;
  active?: PaletteKey | null;
}

export function ShortcutColorButtons({ name, tooltip, onColor, active }: ShortcutColorButtonsProps): ReactElement {
  const colors = useShortcutColors();
  return (
    <>
      {colors.map(({ color }) => {
        const label = name(paletteLabel(color));
        return (
          <button
            key={color}
            type="button"
            className={color === active ? 'selection-color active' : 'selection-color'}
            aria-label={label}
            title={tooltip ? label : undefined}
            onClick={() => {
              recordColorUse(color);
              onColor(color);
            }}
          >
            <span className="selection-swatch" style={{ background: paletteEntry(color).fill }} />
          </button>
        );
      })}
    </>
  );
}
