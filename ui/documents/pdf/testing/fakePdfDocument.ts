// A stand-in for the engine's document: one page of 300 × 400 points with no
// text, whose render ends as the test says, drawing on whatever canvas it is
// given.
import type { PDFDocumentProxy } from 'pdfjs-dist';

export type Outcome = 'finishes' | 'is given up' | 'fails';

/** How many slices a finished page's painting takes. */
export const paintedSlices = 3;

/** A page of 300 × 400 whose render ends as `outcome` says, once the test lets it. */
export function fakeDocument(outcome: Outcome, onRender: (canvas: HTMLCanvasElement) => void, onCleanup = () => {}) {
  const page = {
    cleanup: onCleanup,
    getViewport: ({ scale }: { scale: number }) => ({
      width: 300 * scale,
      height: 400 * scale,
      scale,
      rawDims: { pageWidth: 300, pageHeight: 400, pageX: 0, pageY: 0 },
    }),
    streamTextContent: () =>
      new ReadableStream({
        start(controller) {
          controller.enqueue({ items: [], styles: {}, lang: null });
          controller.close();
        },
      }),
    render: ({ canvasContext }: { canvasContext: { canvas: HTMLCanvasElement } }) => {
      onRender(canvasContext.canvas);
      const task = { promise: Promise.resolve(), cancel: () => {}, onContinue: null as ((next: () => void) => void) | null };
      task.promise = new Promise<void>((resolve, reject) => {
        task.cancel = () => reject(Object.assign(new Error('cancelled'), { name: 'RenderingCancelledException' }));
        // A finished page is painted in `paintedSlices` slices, each passed through the task's `onContinue`, as the engine does.
        if (outcome === 'finishes')
          queueMicrotask(() => {
            for (let slice = 1; slice < paintedSlices; slice += 1) task.onContinue?.(() => {});
            resolve();
          });
        if (outcome === 'fails') reject(new Error('broken page'));
      });
      return task;
    },
  };
  return { getPage: async () => page } as unknown as PDFDocumentProxy;
}

/** Canvases whose context is only their own: the stand-in draws nothing on them. */
export function stubCanvasContext(): void {
  HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement) {
    return { canvas: this } as unknown as RenderingContext;
  } as HTMLCanvasElement['getContext'];
}
