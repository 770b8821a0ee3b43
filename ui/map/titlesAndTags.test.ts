// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { parseTags, tagsText } from './tags';
import { correctedTitle, cutTitle } from './titles';

describe('title cuts', () => {
  const smile = '😀';

  it.each([
    ['a short text whole', 'abc', 'abc'],
    ['84 code units whole', 'x'.repeat(84), 'x'.repeat(84)],
    ['a long text at 84 code units', 'x'.repeat(90), 'x'.repeat(84)],
    ['before a pair that the cut would split', `${'x'.repeat(83)}${smile}`, 'x'.repeat(83)],
    ['after a pair that ends at the cut', `${'x'.repeat(82)}${smile}yy`, `${'x'.repeat(82)}${smile}`],
  ])('keeps %s', (_case, text, expected) => {
    expect(cutTitle(text)).toBe(expected);
  });

  it.each([
    ['a title that repeated a short quote follows the new quote', 'Old quote', 'Old quote', 'New quote', 'New quote'],
    ['a title that repeated the quote is cut to 84 without an ellipsis', 'Old', 'Old', 'n'.repeat(100), 'n'.repeat(84)],
    ['a title of its own stays', 'My title', 'Old quote', 'New quote', 'My title'],
  ])('correction: %s', (_case, title, oldQuote, newQuote, expected) => {
    expect(correctedTitle(title, oldQuote, newQuote)).toBe(expected);
  });
});

describe('tags', () => {
  it.each([
    ['ASCII and full-width commas, blanks and empty pieces', 'alpha,beta，gamma, ,', ['alpha', 'beta', 'gamma']],
    ['an empty answer clears the tags', '', []],
    ['blanks inside a tag stay', '  two words ,x', ['two words', 'x']],
  ])('%s', (_case, answer, expected) => {
    expect(parseTags(answer)).toEqual(expected);
  });

  it('offers the current tags joined by a comma and a blank', () => {
    expect(tagsText(['a', 'b'])).toBe('a, b');
    expect(tagsText(undefined)).toBe('');
  });
});
