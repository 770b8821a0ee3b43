// How large a page is drawn: fitted into the view and zoomed, and how many
// canvas pixels back each CSS pixel. Large pages at high zoom draw with fewer
// pixels so that one canvas never holds more than the engine can keep.

export interface Size {
  width: number;
  height: number;
}

const largestScale = 3;
const smallestScale = 0.01;
const canvasPixelLimit = 6_000_000;
const canvasSideLimit = 4096;

/**
 * `fitHeight` false: only the width is fitted (a page in the continuous list).
 * `page` is the page's size at scale 1.
 */
export function pageScale(page: Size, view: Size, zoom: number, fitHeight: boolean): number {
  const fitWidth = Math.max(1, view.width) / page.width;
  const fitHeightScale = fitHeight ? Math.max(1, view.height) / page.height : Number.POSITIVE_INFINITY;
  const fit = Math.min(largestScale, fitWidth, fitHeightScale);
  return Math.max(smallestScale, fit * zoom);
}

/** Canvas pixels per CSS pixel for a page drawn at `page` CSS pixels. */
export function pagePixelRatio(page: Size, devicePixelRatio: number | undefined): number {
  return Math.min(
    devicePixelRatio || 1,
    2,
    Math.sqrt(canvasPixelLimit / (page.width * page.height)),
    canvasSideLimit / Math.max(page.width, page.height),
  );
}

export function canvasSize(page: Size, ratio: number): Size {
  return {
    width: Math.max(1, Math.floor(page.width * ratio)),
    height: Math.max(1, Math.floor(page.height * ratio)),
  };
}
