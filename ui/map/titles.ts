// Card titles cut from quotes. Lengths count UTF-16 code units.

export const titleLength = 84;

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

/**
 * The first `length` code units of the text, one fewer when the cut would
 * leave the first half of a surrogate pair: a lone half is not valid text,
 * and the stores refuse the record that holds it.
 */
export function cutTitle(text: string, length = titleLength): string {
  if (text.length <= length) return text;
  const end = isHighSurrogate(text.charCodeAt(length - 1)) ? length - 1 : length;
  return text.slice(0, end);
}

/** A new excerpt's title: the draft's own, else the quote, cut with an ellipsis when long. */
export function excerptTitle(quote: string, draftTitle?: string): string {
  if (draftTitle) return draftTitle;
  return quote.length <= titleLength ? quote : `${cutTitle(quote)}…`;
}

/** After a quote was corrected: a title that repeated the old quote follows the new one. */
export function correctedTitle(title: string, oldQuote: string, newQuote: string): string {
  return title === oldQuote ? cutTitle(newQuote) : title;
}
