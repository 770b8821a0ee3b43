// The continuous list's geometry: each page a slot as high as the page at
// the list's width and zoom, followed by a fixed gap. Pages not yet measured
// borrow the first page's shape.

export const slotGap = 20;
export const unknownAspect = 1.414;
const aspectTolerance = 0.001;

/** Height / width of measured pages, by page number. */
export type PageAspects = ReadonlyMap<number, number>;

/** Entry 0 is 0; entry p is the offset just below page p's slot and its gap. */
export function pageSlotOffsets(
  pageCount: number,
  width: number,
  zoom: number,
  aspects: PageAspects,
  defaultAspect: number,
): number[] {
  const offsets = new Array<number>(pageCount + 1);
  offsets[0] = 0;
  for (let page = 1; page <= pageCount; page += 1) {
    offsets[page] = offsets[page - 1]! + slotHeight(width, zoom, aspects.get(page) ?? defaultAspect) + slotGap;
  }
  return offsets;
}

export function slotHeight(width: number, zoom: number, aspect: number): number {
  return Math.max(1, width * zoom * aspect);
}

/** The 1-based page whose slot (or the gap below it) holds `y`. */
export function pageAtOffset(offsets: readonly number[], y: number): number {
  let low = 0;
  let high = Math.max(0, offsets.length - 2);
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (offsets[middle]! <= y) low = middle;
    else high = middle - 1;
  }
  return low + 1;
}

export interface PageWindow {
  start: number;
  end: number;
  current: number;
}

/** Pages from one view height above to one below the visible part; the current one a quarter down (at most 180 px). */
export function visiblePageWindow(offsets: readonly number[], top: number, height: number): PageWindow {
  return {
    start: pageAtOffset(offsets, Math.max(0, top - height)),
    end: pageAtOffset(offsets, top + 2 * height),
    current: pageAtOffset(offsets, top + Math.min(0.25 * height, 180)),
  };
}

/** Where the list's view starts before anything has been measured. */
export function initialListTop(initialPage: number, width: number, zoom: number): number {
  return Math.max(0, initialPage - 1) * (width * zoom * unknownAspect + slotGap);
}

/** Whether a newly measured aspect replaces the stored one (an unmeasured page counts as 0). */
export function aspectChanged(stored: number | undefined, measured: number): boolean {
  return Math.abs(measured - (stored ?? 0)) >= aspectTolerance;
}

/** The scroll top that shows the same place of the same page after the offsets changed. */
export function keptScrollTop(previous: readonly number[], next: readonly number[], scrollTop: number): number {
  const page = pageAtOffset(previous, scrollTop);
  const start = previous[page - 1]!;
  const span = previous[page]! - start;
  const fraction = span > 0 ? (scrollTop - start) / span : 0;
  const nextStart = next[page - 1] ?? 0;
  const nextEnd = next[page] ?? nextStart;
  return nextStart + fraction * (nextEnd - nextStart);
}

/** How far page p's slot lies from the view (0: some of it shows), and whether it lies above. */
function slotDistance(offsets: readonly number[], page: number, top: number, height: number): { distance: number; above: boolean } {
  const start = offsets[page - 1] ?? 0;
  const end = (offsets[page] ?? start) - slotGap;
  if (end <= top) return { distance: top - end, above: true };
  return { distance: Math.max(0, start - (top + height)), above: false };
}

/** Whether some of page p's slot shows in the view from `top`, `height` high. */
export function pageInView(offsets: readonly number[], page: number, top: number, height: number): boolean {
  const start = offsets[page - 1] ?? 0;
  const end = (offsets[page] ?? start) - slotGap;
  return end > top && start < top + height;
}

/**
 * The order in which the list draws its pages: those in view from the top
 * down, then the others nearest the view first, those below (where reading
 * goes on) before those above at the same distance.
 */
export function drawOrder(pages: readonly number[], offsets: readonly number[], top: number, height: number): number[] {
  const keyed = pages.map((page) => ({ page, ...slotDistance(offsets, page, top, height) }));
  keyed.sort((a, b) => a.distance - b.distance || Number(a.above) - Number(b.above) || a.page - b.page);
  return keyed.map(({ page }) => page);
}
