// How wide a paginated chapter's text is, which sets the width of its frame.
// The engine's own measure adds the used margins of the chapter's body: its
// margins are zero, but in a right-to-left chapter WebKit reports the room the
// frame leaves beside the page as the body's used left margin, so every
// measure made the frame wider by its own width, and the engine measured again
// after each widening, without end.

/** The width of the text of `content`, its paddings and borders included, whole pixels. */
export function chapterTextWidth(content: Element): number {
  const range = content.ownerDocument.createRange();
  range.selectNodeContents(content);
  const width = range.getBoundingClientRect().width;
  const view = content.ownerDocument.defaultView;
  if (!view) return Math.round(width);
  const style = view.getComputedStyle(content);
  const sides = ['paddingLeft', 'paddingRight', 'borderLeftWidth', 'borderRightWidth'] as const;
  return Math.round(sides.reduce((sum, side) => sum + (parseFloat(style[side]) || 0), width));
}

interface MeasuredContents {
  content?: Element | null;
  document: Document;
}

/** Has every chapter of the engine measure its text by `chapterTextWidth`. */
export function measureChaptersWithoutMargins(contents: { prototype: object }): void {
  Object.defineProperty(contents.prototype, 'textWidth', {
    configurable: true,
    writable: true,
    value(this: MeasuredContents) {
      return chapterTextWidth(this.content ?? this.document.body);
    },
  });
}
