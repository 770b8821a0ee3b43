import { afterEach, describe, expect, it, vi } from 'vitest';
import { mapNode } from '../../excerpts/testing/nodes';
import type { PdfLocator } from '../../store/types';
import { caretRangeAt, isPointOnText } from './caretHits';
import { draftFromNode } from './draftFromNode';
import { createRenderScope } from '../../documents/renderScope';

const locator: PdfLocator = { kind: 'pdf', page: 2, rects: [{ x: 0.1, y: 0.1, width: 0.5, height: 0.02 }] };

describe('draftFromNode', () => {
  it('repeats a text excerpt without its imported colours and note', () => {
    const node = mapNode('n', 'root', 0, {
      quote: 'fox',
      locator,
      color: 'blue',
      highlightStyle: 'underline',
      sourceColor: '#123456',
      sourceStyle: 'x',
      note: 'mine',
      title: 'fox title',
    });
    const draft = draftFromNode(node)!;
    expect(draft).toEqual({ quote: 'fox', locator, color: 'blue', highlightStyle: 'underline' });
    expect(draft.locator).not.toBe(locator);
    (draft.locator as PdfLocator).rects[0]!.x = 0.9;
    expect(locator.rects[0]!.x).toBe(0.1);
  });

  it('keeps the picture and title of an image excerpt, with an empty quote and yellow by default', () => {
    const node = mapNode('n', 'root', 0, { image: 'data:image/jpeg;base64,AA', locator, title: 'Figure' });
    expect(draftFromNode(node)).toEqual({
      quote: '',
      image: 'data:image/jpeg;base64,AA',
      title: 'Figure',
      locator,
      color: 'yellow',
    });
  });

  it.each([
    ['a topic', {}],
    ['a node without a locator', { quote: 'fox' }],
    ['a locator without quote or image', { locator }],
  ])('gives nothing for %s', (_case, fields) => {
    expect(draftFromNode(mapNode('n', 'root', 0, fields))).toBeNull();
  });
});

describe('render scope', () => {
  it('cancels what it tracks, ignores a failing cancel, and cancels later tasks at once', () => {
    const scope = createRenderScope();
    const first = { cancel: vi.fn() };
    const failing = {
      cancel: vi.fn(() => {
        throw new Error('already done');
      }),
    };
    expect(scope.track(first)).toBe(first);
    scope.track(failing);
    expect(scope.isActive()).toBe(true);
    scope.cancel();
    expect(scope.isActive()).toBe(false);
    expect(first.cancel).toHaveBeenCalledTimes(1);
    expect(failing.cancel).toHaveBeenCalledTimes(1);
    const late = { cancel: vi.fn() };
    scope.track(late);
    expect(late.cancel).toHaveBeenCalledTimes(1);
    scope.cancel();
    expect(first.cancel).toHaveBeenCalledTimes(1);
  });
});

describe('text under a point', () => {
  afterEach(() => {
    document.body.replaceChildren();
    Reflect.deleteProperty(Range.prototype, 'getClientRects');
  });

  // Each character of the paragraph is 10 px wide on a line from y 0 to 20.
  function lineOfText(text: string): Text {
    document.body.innerHTML = `<p>${text}</p>`;
    const node = document.querySelector('p')!.firstChild as Text;
    // The test environment lays nothing out; each character gets its box here.
    Object.defineProperty(Range.prototype, 'getClientRects', {
      configurable: true,
      value(this: Range) {
        const boxes = [];
        for (let index = this.startOffset; index < this.endOffset; index += 1) {
          boxes.push(DOMRect.fromRect({ x: index * 10, y: 0, width: 10, height: 20 }));
        }
        return boxes;
      },
    });
    return node;
  }

  function withCaretPosition(node: Node, offset: number | null) {
    return Object.assign(Object.create(document) as Document, {
      caretPositionFromPoint: () => (offset === null ? null : { offsetNode: node, offset }),
      createRange: () => document.createRange(),
    });
  }

  it('finds a caret by either query the engine offers', () => {
    const node = lineOfText('hello world');
    const fromPosition = caretRangeAt(withCaretPosition(node, 4), 45, 10)!;
    expect([fromPosition.startContainer, fromPosition.startOffset, fromPosition.collapsed]).toEqual([node, 4, true]);
    const range = document.createRange();
    const byRange = Object.assign(Object.create(document) as Document, { caretRangeFromPoint: () => range });
    expect(caretRangeAt(byRange, 1, 1)).toBe(range);
    expect(caretRangeAt(withCaretPosition(node, null), 1, 1)).toBeNull();
    expect(caretRangeAt(Object.create(document) as Document, 1, 1)).toBeNull();
  });

  it.each([
    ['on a letter', 4, 45, true],
    ['on the letter before the caret', 5, 45, true],
    ['beside the line', 4, 45, false, 30],
    ['past the end of the text', 11, 200, false],
  ])('%s', (_case, offset, x, onText, y = 10) => {
    const node = lineOfText('hello world');
    expect(isPointOnText(withCaretPosition(node, offset), x, y)).toBe(onText);
  });

  it('is never on text in white space or outside a text node', () => {
    const blank = lineOfText('    ');
    expect(isPointOnText(withCaretPosition(blank, 1), 15, 10)).toBe(false);
    expect(isPointOnText(withCaretPosition(document.body, 0), 1, 1)).toBe(false);
  });
});
