// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { EpubLocator, MapNode } from '../../store/types';
import { existingExcerptFor, imageExcerptAt, layoutMatches, quoteText } from './epubHits';

const section2 = 'epubcfi(/6/4[ch2]!/4/2,/1:0,/1:20)';
const section2Other = 'epubcfi(/6/4[ch2]!/4/8,/1:0,/1:9)';
const section3 = 'epubcfi(/6/6[ch3]!/4/2,/1:0,/1:30)';

function node(id: string, fields: Partial<MapNode>): MapNode {
  return { id, bookId: 'b', parentId: 'root', order: 0, title: id, createdAt: 0, updatedAt: 0, ...fields };
}

const imageLocator = (layout: unknown): EpubLocator => ({
  kind: 'epub',
  cfi: 'epubcfi(/6/4[ch2]!/4/2/1:0)',
  rect: { x: 0.1, y: 0.1, width: 0.5, height: 0.25 },
  layout,
});

describe('layoutMatches', () => {
  const current = { width: 700, height: 600, fontSize: 100 };
  it.each([
    ['the same layout', { width: 700, height: 600, fontSize: 100 }, true],
    ['a frame 1 px off in each direction', { width: 701, height: 599, fontSize: 100 }, true],
    ['a frame 2 px wider', { width: 702, height: 600, fontSize: 100 }, false],
    ['another text size', { width: 700, height: 600, fontSize: 110 }, false],
    ['a zero size', { width: 0, height: 600, fontSize: 100 }, false],
    ['no layout', undefined, false],
    ['a text size as text', { width: 700, height: 600, fontSize: '100' }, false],
  ])('%s', (_name, layout, expected) => {
    expect(layoutMatches(imageLocator(layout), current)).toBe(expected);
  });

  it('needs a current layout and a rect', () => {
    expect(layoutMatches(imageLocator(current), null)).toBe(false);
    expect(layoutMatches({ kind: 'epub', cfi: 'x', layout: current }, current)).toBe(false);
  });
});

describe('imageExcerptAt', () => {
  const captured = node('image', { image: 'data:image/jpeg;base64,AA==', locator: imageLocator({ width: 700, height: 600, fontSize: 100 }) });
  const start = 'epubcfi(/6/4[ch2]!/4/2/1:0)';

  it('finds an image excerpt of the shown page at its text size, edges included', () => {
    expect(imageExcerptAt([captured], start, 0.6, 0.35, { width: 700, height: 600, fontSize: 100 })).toBe(captured);
    expect(imageExcerptAt([captured], start, 0.61, 0.35, { width: 700, height: 600, fontSize: 100 })).toBeNull();
  });

  it('does not find it at another text size or on another page', () => {
    expect(imageExcerptAt([captured], start, 0.3, 0.2, { width: 700, height: 600, fontSize: 110 })).toBeNull();
    expect(imageExcerptAt([captured], 'epubcfi(/6/6!/4/2/1:0)', 0.3, 0.2, { width: 700, height: 600, fontSize: 100 })).toBeNull();
    expect(imageExcerptAt([captured], null, 0.3, 0.2, { width: 700, height: 600, fontSize: 100 })).toBeNull();
  });
});

describe('existingExcerptFor', () => {
  const phrase = node('phrase', { quote: 'the quick brown fox jumps', locator: { kind: 'epub', cfi: section2 } });
  const elsewhere = node('elsewhere', { quote: 'a common phrase here', locator: { kind: 'epub', cfi: section3 } });
  const pdf = node('pdf', { quote: 'brown fox', locator: { kind: 'pdf', page: 1, rects: [] } });
  const nodes = [pdf, phrase, elsewhere];

  it('repeats an excerpt whose quote holds a selection of more than 3 characters, in its section or another', () => {
    expect(existingExcerptFor(nodes, section2Other, 'brown fox')?.id).toBe('phrase');
    expect(existingExcerptFor(nodes, section3, 'brown fox')?.id).toBe('phrase');
    expect(existingExcerptFor(nodes, section2Other, 'common phrase')?.id).toBe('elsewhere');
  });

  it('takes 3 characters or fewer only as the whole quote or the same CFI, and never a card of another kind of book', () => {
    expect(existingExcerptFor(nodes, section2Other, 'fox')).toBeNull();
    expect(existingExcerptFor([node('short', { quote: 'fox', locator: { kind: 'epub', cfi: section3 } })], section2Other, 'fox')?.id).toBe('short');
    expect(existingExcerptFor(nodes, section2, 'x')?.id).toBe('phrase');
    expect(existingExcerptFor([pdf], section2, 'brown fox')).toBeNull();
  });
});

describe('quoteText', () => {
  it('trims and joins whitespace runs with one space', () => {
    expect(quoteText('  two\n\t words  ')).toBe('two words');
  });
});
