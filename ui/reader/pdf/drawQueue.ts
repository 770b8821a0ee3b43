// The continuous list's pages take turns at the PDF engine. Drawing them all
// at once shares the engine's one worker among every page the list mounts,
// so after a fast scroll the pages in view wait behind pages already gone.
// Here a few draw at a time, the pages in view first and alone; a page that
// leaves the list before its turn is never drawn, and a drawing whose page
// has left the view gives its turn to a page in view and waits for another.
// While the list flies past pages faster than they could be drawn, nothing
// starts: each drawing would leave the engine's worker busy with a page
// already gone when the list comes to rest.
import { createContext } from 'react';

export interface DrawJob {
  readonly page: number;
  /** Starts the drawing, again after a stop; settles when it ends, drawn or not. */
  start(): Promise<unknown>;
  /** Stops the running drawing; the job then waits for another turn. */
  stop(): void;
}

export interface DrawPriority {
  /** Whether the page shows in the view now. */
  inView(page: number): boolean;
  /** The given pages in the order they are to be drawn. */
  order(pages: readonly number[]): number[];
  /** Whether the view moves too fast now for a page in it to stay until drawn. */
  flying?(): boolean;
}

export interface DrawQueue {
  /** Queues the job; the function returned takes it out, waiting or running. */
  add(job: DrawJob): () => void;
  /** The view moved: running pages out of view give way to waiting pages in view, or stop in flight. */
  viewChanged(): void;
}

/** The list's queue; a page outside the list draws at once. */
export const DrawQueueContext = createContext<DrawQueue | null>(null);

export function createDrawQueue(slots: number, priority: DrawPriority): DrawQueue {
  const waiting = new Map<number, DrawJob>();
  // Each turn its own token, so the end of a stopped turn frees nothing.
  const running = new Map<DrawJob, object>();

  const pump = () => {
    if (priority.flying?.()) return;
    while (running.size < slots && waiting.size > 0) {
      const [next] = priority.order([...waiting.keys()]);
      const job = next === undefined ? undefined : waiting.get(next);
      if (!job) return;
      // A page out of view waits until the pages in view are drawn: it would slow them down.
      if (!priority.inView(job.page) && [...running.keys()].some((other) => priority.inView(other.page))) return;
      waiting.delete(job.page);
      const turn = {};
      running.set(job, turn);
      const done = () => {
        if (running.get(job) !== turn) return;
        running.delete(job);
        pump();
      };
      job.start().then(done, done);
    }
  };

  // Running pages out of view give way to waiting pages in view, the farthest
  // first; in flight, every one out of view stops, as the list will not rest near it.
  const rebalance = () => {
    let short = priority.flying?.()
      ? running.size
      : [...waiting.keys()].filter((page) => priority.inView(page)).length - (slots - running.size);
    if (short > 0) {
      const gone = new Map([...running.keys()].filter((job) => !priority.inView(job.page)).map((job) => [job.page, job]));
      for (const page of priority.order([...gone.keys()]).reverse()) {
        if (short <= 0) break;
        const job = gone.get(page)!;
        running.delete(job);
        job.stop();
        waiting.set(page, job);
        short -= 1;
      }
    }
    pump();
  };

  return {
    add(job) {
      waiting.set(job.page, job);
      // After the caller's own work: a whole window of pages mounts in one go.
      queueMicrotask(rebalance);
      return () => {
        if (waiting.get(job.page) === job) waiting.delete(job.page);
        if (running.delete(job)) pump();
      };
    },
    viewChanged: rebalance,
  };
}
