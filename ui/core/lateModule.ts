// Code of a chunk loaded on demand, by its first use or ahead of it. Once it
// has loaded, `loaded` gives it at once: a caller that must act within the
// task it runs in (a click that opens a file chooser) need not wait a turn.

export interface LateModule<T> {
  /** Loads the chunk, once; a failed load is tried again at the next call. */
  load(): Promise<T>;
  /** The chunk's module once it has loaded, else undefined. */
  loaded(): T | undefined;
}

export function lateModule<T>(importChunk: () => Promise<T>): LateModule<T> {
  let loaded: T | undefined;
  let loading: Promise<T> | undefined;
  return {
    load: () =>
      (loading ??= importChunk().then(
        (module) => (loaded = module),
        (error: unknown) => {
          loading = undefined;
          throw error;
        },
      )),
    loaded: () => loaded,
  };
}
