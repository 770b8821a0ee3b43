// The marks of a page's excerpts. Each is styled, laid out and blended with
// the page on its own, and a page with a thousand of them made in one go held
// the page's thread for a tenth of a second and more, the book's other work
// waiting behind it; so a page puts on at most a slice of new marks a frame.
import { memo, useEffect, useRef, useState, type ReactElement } from 'react';
import { marksThisFrame, type PageMark } from './pageMarks';

/** New marks put on in one frame at most: a page with fewer shows all of them with its drawing. */
export const marksPerFrame = 100;

export const PageMarkList = memo(function PageMarkList({ marks }: { marks: readonly PageMark[] }): ReactElement {
  const shown = useRef<ReadonlySet<string>>(new Set());
  const [, nextSlice] = useState(0);
  const now = marksThisFrame(marks, shown.current, marksPerFrame);
  useEffect(() => {
    shown.current = new Set(now.map((mark) => mark.key));
    if (now.length === marks.length) return undefined;
    const frame = requestAnimationFrame(() => nextSlice((count) => count + 1));
    return () => cancelAnimationFrame(frame);
  });
  return (
    <>
      {now.map((mark) => (
        <div key={mark.key} className={mark.className} style={mark.style} />
      ))}
    </>
  );
});
