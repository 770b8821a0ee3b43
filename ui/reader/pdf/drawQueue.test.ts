// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { createDrawQueue, type DrawJob } from './drawQueue';
import { drawOrder, pageInView, pageSlotOffsets } from './pageSlots';

// Ten pages of 500 px, each slot followed by the 20 px gap: page p spans 520 (p − 1) to 520 p − 20.
const offsets = pageSlotOffsets(10, 500, 1, new Map(), 1);

describe('the order the list draws its pages in', () => {
  it.each([
    ['pages 3 to 5 in view, the nearest of the rest next', 1300, 800, [1, 2, 3, 4, 5, 6, 7], [3, 4, 5, 2, 6, 1, 7]],
    ['page 4 alone in view, the page below before the one above as far', 1560, 500, [3, 5, 4], [4, 5, 3]],
    ['nothing of these in view, the nearest first', 1300, 800, [9, 1, 2], [2, 1, 9]],
  ])('%s', (_case, top, height, pages, order) => {
    expect(drawOrder(pages, offsets, top, height)).toEqual(order);
  });

  it.each([
    ['a page wholly in view', 4, 1300, 800, true],
    ['a page whose last pixel shows', 2, 1019, 800, true],
    ['a page scrolled just past', 2, 1020, 800, false],
    ['a page just below the view', 5, 1280, 800, false],
    ['a page whose first pixel shows', 5, 1281, 800, true],
  ])('%s', (_case, page, top, height, shown) => {
    expect(pageInView(offsets, page, top, height)).toBe(shown);
  });
});

/** A list's queue over fake drawings, which end when the test says. */
function listQueue(slots: number, view: { top: number; height: number; flying?: boolean }) {
  const started: number[] = [];
  const stopped: number[] = [];
  const finishes = new Map<number, () => void>();
  const queue = createDrawQueue(slots, {
    inView: (page) => pageInView(offsets, page, view.top, view.height),
    order: (pages) => drawOrder(pages, offsets, view.top, view.height),
    flying: () => view.flying ?? false,
  });
  const job = (page: number): DrawJob => ({
    page,
    start: () => {
      started.push(page);
      return new Promise<void>((resolve) => finishes.set(page, resolve));
    },
    stop: () => stopped.push(page),
  });
  const add = (...pages: number[]) => new Map(pages.map((page) => [page, queue.add(job(page))]));
  const finish = async (page: number) => {
    finishes.get(page)!();
    await settled();
  };
  return { queue, started, stopped, add, finish };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the draw queue of the list', () => {
  it('draws two pages at a time, those in view first and alone', async () => {
    const list = listQueue(2, { top: 1300, height: 800 });
    list.add(1, 2, 3, 4, 5, 6, 7);
    await settled();
    expect(list.started).toEqual([3, 4]);
    await list.finish(4);
    await list.finish(3);
    // Page 5 is still drawing in view: page 2, above it, waits.
    expect(list.started).toEqual([3, 4, 5]);
    await list.finish(5);
    expect(list.started).toEqual([3, 4, 5, 2, 6]);
  });

  it('never draws a page that left the list before its turn', async () => {
    const list = listQueue(1, { top: 1300, height: 800 });
    const removers = list.add(3, 4, 5);
    await settled();
    removers.get(4)!();
    await list.finish(3);
    expect(list.started).toEqual([3, 5]);
  });

  it('a page that leaves the list while drawing frees its turn at once', async () => {
    const list = listQueue(1, { top: 1300, height: 800 });
    const removers = list.add(3, 4);
    await settled();
    removers.get(3)!();
    await settled();
    expect(list.started).toEqual([3, 4]);
    // The end of the drawing that was taken out frees nothing more.
    await list.finish(3);
    list.add(5);
    await settled();
    expect(list.started).toEqual([3, 4]);
  });

  it('a drawing scrolled out of view gives way to pages in view, and draws again once they are drawn', async () => {
    const view = { top: 1300, height: 800 };
    const list = listQueue(2, view);
    list.add(3, 4, 5, 7, 8);
    await settled();
    expect(list.started).toEqual([3, 4]);
    // A fling down to pages 7 and 8.
    Object.assign(view, { top: 3120, height: 800 });
    list.queue.viewChanged();
    expect(list.stopped.sort()).toEqual([3, 4]);
    expect(list.started).toEqual([3, 4, 7, 8]);
    // The turns stopped end late and free nothing.
    await list.finish(3);
    await list.finish(4);
    expect(list.started).toEqual([3, 4, 7, 8]);
    await list.finish(8);
    await list.finish(7);
    expect(list.started).toEqual([3, 4, 7, 8, 5, 4]);
  });

  it('a page coming into view after the scroll has ended takes the turn of one out of view', async () => {
    const view = { top: 1300, height: 800 };
    const list = listQueue(2, view);
    list.add(3, 4);
    await settled();
    // The view moved to pages 4 and 5 before page 5's slot was filled.
    Object.assign(view, { top: 1560 });
    list.queue.viewChanged();
    expect(list.stopped).toEqual([]);
    list.add(5);
    await settled();
    expect(list.stopped).toEqual([3]);
    expect(list.started).toEqual([3, 4, 5]);
  });

  it('a drawing out of view goes on while no page in view waits', async () => {
    const view = { top: 1300, height: 800 };
    const list = listQueue(2, view);
    list.add(3, 4);
    await settled();
    Object.assign(view, { top: 3120 });
    list.queue.viewChanged();
    expect(list.stopped).toEqual([]);
  });

  it('starts nothing while the list flies, and the pages in view once it rests', async () => {
    const view = { top: 1300, height: 800, flying: true };
    const list = listQueue(2, view);
    list.add(2, 3, 4, 5, 6);
    await settled();
    list.queue.viewChanged();
    expect(list.started).toEqual([]);
    Object.assign(view, { flying: false });
    list.queue.viewChanged();
    expect(list.started).toEqual([3, 4]);
  });

  it('in flight, stops the drawings out of view at once and keeps the one in view', async () => {
    const view = { top: 1300, height: 800, flying: false };
    const list = listQueue(2, view);
    list.add(3, 4, 5, 6);
    await settled();
    expect(list.started).toEqual([3, 4]);
    // Flying down: page 4 still shows, page 3 has gone, no page in view waits.
    Object.assign(view, { top: 1600, flying: true });
    list.queue.viewChanged();
    expect(list.stopped).toEqual([3]);
    await list.finish(4);
    expect(list.started).toEqual([3, 4]);
    // At rest, page 5 below it shows and comes first, alone.
    Object.assign(view, { flying: false });
    list.queue.viewChanged();
    expect(list.started).toEqual([3, 4, 5]);
  });
});
