// Page canvases, handed from a page that is gone to the next page drawn. A
// new canvas costs the web process a fresh, zeroed backing store of several
// megabytes, and one merely dropped keeps it until the collector finds the
// element, which a long scroll outruns. The pages of a list mostly share one
// size, and a canvas given its own size again keeps its store (only
// cleared), so a few spares serve a whole scroll; the rest are emptied at once.

/** Spares kept beyond the canvases on screen: enough for the draws under way. */
export const spareCanvasLimit = 3;

export interface CanvasPool {
  /** A canvas of this many pixels, out of the document and with a fresh context state. */
  take(width: number, height: number): HTMLCanvasElement;
  /** Takes the canvas out of the document and keeps it as a spare, or empties it. */
  giveBack(canvas: HTMLCanvasElement): void;
  /** How many spares wait now. */
  readonly spares: number;
}

/** Gives a canvas's pixels back now rather than whenever it is collected. */
export function releaseCanvas(canvas: HTMLCanvasElement): void {
  canvas.width = 0;
  canvas.height = 0;
}

export function createCanvasPool(makeCanvas: () => HTMLCanvasElement, limit = spareCanvasLimit): CanvasPool {
  const spares: HTMLCanvasElement[] = [];
  return {
    take(width, height) {
      const same = spares.findLastIndex((spare) => spare.width === width && spare.height === height);
      const canvas = (same >= 0 ? spares.splice(same, 1)[0] : spares.pop()) ?? makeCanvas();
      // Set even when equal: that clears the picture and the context's state
      // (a cancelled drawing may leave a transform or a clip behind), and at
      // the same size the backing store stays.
      canvas.width = width;
      canvas.height = height;
      canvas.removeAttribute('style');
      return canvas;
    },
    giveBack(canvas) {
      canvas.remove();
      if (spares.includes(canvas)) return;
      if (spares.length < limit && canvas.width > 0 && canvas.height > 0) spares.push(canvas);
      else releaseCanvas(canvas);
    },
    get spares() {
      return spares.length;
    },
  };
}

/** The page's one pool, shared by every PDF page it shows. */
export const pageCanvases = createCanvasPool(() => document.createElement('canvas'));
