import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { mapNode } from '../../excerpts/testing/nodes';
import type { ReaderJump } from '../../excerpts/excerptTypes';
import type { MapNode, PdfLocator } from '../../store/types';
import { marksPerFrame, PageMarkList } from './PageMarkList';
import { pageMarks, type PageMark } from './pageMarks';

afterEach(cleanup);

const colors = ['yellow', 'blue', 'pink', 'green'] as const;

/** `count` excerpts on page 4: text of one and of two lines, pictures, and one on page 5. */
function excerpts(count: number): MapNode[] {
  return Array.from({ length: count }, (_, n) => {
    const rects = [{ x: (n % 7) / 10, y: (n % 13) / 20, width: 0.3, height: 0.02 }];
    if (n % 3 === 1) rects.push({ x: 0.05, y: (n % 13) / 20 + 0.025, width: 0.6, height: 0.02 });
    const locator: PdfLocator = { kind: 'pdf', page: n === 2 ? 5 : 4, rects };
    const extra: Partial<MapNode> = { locator, color: colors[n % colors.length], quote: `passage ${n}` };
    if (n % 5 === 4) extra.image = 'data:image/jpeg;base64,AA';
    if (n % 11 === 6) extra.highlightStyle = 'underline';
    return mapNode(`e${n}`, 'root', n, extra);
  });
}

/** The marks as the page made them all at once. */
function AllAtOnce({ marks }: { marks: readonly PageMark[] }): ReactElement {
  return (
    <>
      {marks.map((mark) => (
        <div key={mark.key} className={mark.className} style={mark.style} />
      ))}
    </>
  );
}

const nextFrame = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));

/** Frames until the marks stop changing, with how many were on the page after each. */
async function framesUntilSettled(holder: HTMLElement): Promise<number[]> {
  const counts = [holder.children.length];
  for (;;) {
    await nextFrame();
    const count = holder.children.length;
    if (count === counts[counts.length - 1]) return counts;
    counts.push(count);
  }
}

describe('the marks of a page', () => {
  it.each([
    { excerpts: 0, jumpTo: null },
    { excerpts: 5, jumpTo: 3 },
    { excerpts: 40, jumpTo: null },
    { excerpts: 260, jumpTo: 9 },
    { excerpts: 700, jumpTo: 401 },
  ])('end as all made at once, a slice a frame: $excerpts excerpts', async ({ excerpts: count, jumpTo }) => {
    const nodes = excerpts(count);
    const jumped = jumpTo === null ? null : nodes[jumpTo]!.locator;
    const jump: ReaderJump | null = jumped ? { locator: jumped, nonce: 1 } : null;
    const marks = pageMarks(nodes, 4, jump);
    const sliced = render(<PageMarkList marks={marks} />);
    const counts = await framesUntilSettled(sliced.container);
    const atOnce = render(<AllAtOnce marks={marks} />);

    expect(sliced.container.innerHTML).toBe(atOnce.container.innerHTML);
    expect(counts[0]).toBe(Math.min(marks.length, marksPerFrame));
    counts.slice(1).forEach((count, frame) => expect(count - counts[frame]!).toBeLessThanOrEqual(marksPerFrame));
    expect(counts).toHaveLength(Math.max(1, Math.ceil(marks.length / marksPerFrame)));
    expect(sliced.container.querySelector('.pdf-highlight.is-active') !== null).toBe(jumpTo !== null);
  });

  it('keeps the marks it shows and puts a new excerpt’s mark on at once', async () => {
    const nodes = excerpts(300);
    const view = render(<PageMarkList marks={pageMarks(nodes, 4, null)} />);
    await framesUntilSettled(view.container);
    const before = [...view.container.children];

    const added = mapNode('new', 'root', 0, { locator: { kind: 'pdf', page: 4, rects: [{ x: 0.5, y: 0.5, width: 0.1, height: 0.1 }] } });
    const more = pageMarks([added, ...nodes], 4, null);
    view.rerender(<PageMarkList marks={more} />);
    expect(view.container.children).toHaveLength(more.length);
    expect([...view.container.children].slice(1)).toEqual(before);
    expect(view.container.innerHTML).toBe(render(<AllAtOnce marks={more} />).container.innerHTML);
  });

  it('draws the marks afresh after a jump, in slices, and leaves none of the old', async () => {
    const nodes = excerpts(300);
    const view = render(<PageMarkList marks={pageMarks(nodes, 4, null)} />);
    await framesUntilSettled(view.container);
    const old = new Set(view.container.children);

    const jumped = pageMarks(nodes, 4, { locator: nodes[0]!.locator!, nonce: 7 });
    view.rerender(<PageMarkList marks={jumped} />);
    expect(view.container.children).toHaveLength(marksPerFrame);
    await framesUntilSettled(view.container);
    expect([...view.container.children].some((mark) => old.has(mark))).toBe(false);
    expect(view.container.innerHTML).toBe(render(<AllAtOnce marks={jumped} />).container.innerHTML);
  });
});
