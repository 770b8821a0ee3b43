// Long work on the page's one thread, in slices the page draws and answers
// between: each slice runs for a bounded time, then the work waits for a task
// of its own.

/** A task of its own, so the page draws and answers meanwhile; unlike a timer, never held back in a hidden tab. */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

export interface WorkSlices {
  /** Whether the slice has run its time: the work should `breathe` before going on. */
  due(): boolean;
  /** Waits for a task of its own and starts the next slice. */
  breathe(): Promise<void>;
}

/** Slices of at most about `sliceMs` of work each. */
export function workSlices(sliceMs = 25): WorkSlices {
  let started = performance.now();
  return {
    due: () => performance.now() - started >= sliceMs,
    async breathe() {
      await nextTask();
      started = performance.now();
    },
  };
}
