import { memo, useEffect, useState, type ReactElement } from 'react';
import { translate } from '../../l10n';
import { parseZoomText, zoomPercent, zoomText } from './zoomField';

export interface ZoomInputProps {
  value: number;
  onChange: (value: number) => void;
  min?: number;
  max?: number;
}

// Drawn again only when its props change: a reader re-rendered for its excerpts (each map edit) leaves it be.
export const ZoomInput = memo(function ZoomInput({ value, onChange, min = 0.1, max = 10 }: ZoomInputProps): ReactElement {
  const percent = zoomPercent(value);
  const [text, setText] = useState(() => zoomText(value));
  useEffect(() => setText(`${percent}%`), [percent]);

  const commit = () => {
    const typed = parseZoomText(text, min, max);
    if (typed === null) {
      setText(`${percent}%`);
      return;
    }
    setText(`${typed}%`);
    onChange(typed / 100);
  };

  return (
    <input
      className="reader-zoom-input"
      type="text"
      inputMode="decimal"
      aria-label={translate('reader.zoomPercentage')}
      value={text}
      onChange={(event) => setText(event.target.value)}
      onFocus={(event) => event.currentTarget.select()}
      onBlur={commit}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          event.currentTarget.blur();
        } else if (event.key === 'Escape') {
          event.preventDefault();
          event.stopPropagation();
          setText(`${percent}%`);
        }
      }}
    />
  );
});
