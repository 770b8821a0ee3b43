// Work that follows a state, as the effects of a rendered component follow
// its props: each watcher runs again once the state has settled, after every
// change made in the same moment, and only when what it reads has changed.

/** What a run leaves to undo before the next run or at the stop. */
export type Cleanup = (() => void) | void;

/** Runs `run` now, and again (after its cleanup) whenever `deps` gives other values. */
export type Watch = (deps: () => readonly unknown[], run: () => Cleanup) => void;

export interface Watchers {
  watch: Watch;
  /** Work to end at the stop, in the order given, before the watchers' own cleanups that follow. */
  onStop(stop: () => void): void;
  /** Ends every watcher: none runs again, and every cleanup runs. */
  stop(): void;
}

/** Watchers that look again after any change of the `sources`. */
export function startWatchers(sources: readonly { subscribe(listener: () => void): () => void }[]): Watchers {
  const watchers: (() => void)[] = [];
  let scheduled = false;
  let stopped = false;
  const schedule = () => {
    if (scheduled || stopped) return;
    scheduled = true;
    queueMicrotask(() => {
      scheduled = false;
      if (!stopped) for (const check of watchers) check();
    });
  };
  const cleanups: (() => void)[] = [];
  const unsubscribe = sources.map((source) => source.subscribe(schedule));
  return {
    watch(deps, run) {
      let last = deps();
      let cleanup = run();
      watchers.push(() => {
        const next = deps();
        if (next.every((value, index) => Object.is(value, last[index]))) return;
        last = next;
        cleanup?.();
        cleanup = run();
      });
      cleanups.push(() => cleanup?.());
    },
    onStop(stop) {
      cleanups.push(stop);
    },
    stop() {
      stopped = true;
      for (const off of unsubscribe) off();
      for (const cleanup of cleanups) cleanup();
    },
  };
}
