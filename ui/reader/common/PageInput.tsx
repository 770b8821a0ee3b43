import { memo, useEffect, useState, type ReactElement } from 'react';
import { parsePageText } from './pageField';

export interface PageInputProps {
  value: number;
  total: number;
  onChange: (page: number) => void;
}

// The field's name is the same in every language.
const pageFieldName = '页码';

// Drawn again only when its props change: a reader re-rendered for its excerpts (each map edit) leaves it be.
export const PageInput = memo(function PageInput({ value, total, onChange }: PageInputProps): ReactElement {
  const [text, setText] = useState(String(value));
  useEffect(() => setText(String(value)), [value]);

  const commit = () => {
    const page = parsePageText(text, total);
    if (page === null) {
      setText(String(value));
      return;
    }
    setText(String(page));
    onChange(page);
  };

  return (
    <input
      className="reader-page-input"
      type="text"
      inputMode="numeric"
      aria-label={pageFieldName}
      value={text}
      onChange={(event) => setText(event.target.value)}
      onFocus={(event) => event.currentTarget.select()}
      onBlur={commit}
      onKeyDown={(event) => {
        if (event.key === 'Enter' || event.key === 'Escape') {
          event.preventDefault();
          event.currentTarget.blur();
        }
      }}
    />
  );
});
