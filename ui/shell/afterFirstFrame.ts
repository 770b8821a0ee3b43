/**
 * Runs `run` once the page is idle, or else once the frame after this one has
 * been painted: the host's web view has no idle callback, and its first frame
 * of the library must not wait for code fetched and compiled for later.
 * Gives a function that cancels it if it has not run.
 */
export function afterFirstFrame(run: () => void): () => void {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(run, { timeout: 500 });
    return () => cancelIdleCallback(id);
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(run, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}
