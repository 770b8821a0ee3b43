// The engine tells work the page gave up on by the name of what it throws,
// not by its class, which each copy of the engine's code has its own of.
// Any other failure is the engine's answer.

function nameOf(error: unknown): unknown {
  return typeof error === 'object' && error !== null ? (error as { name?: unknown }).name : undefined;
}

/** A drawing of a page cancelled by its scope, or by the document going. */
export function isCancelledRender(error: unknown): boolean {
  return nameOf(error) === 'RenderingCancelledException';
}

/** A drawing given up on by the page, which the worker may still be busy with: the drawing cancelled, or a stream of it aborted. */
export function isCancelledDrawing(error: unknown): boolean {
  return isCancelledRender(error) || nameOf(error) === 'AbortException';
}
