// A state object that components subscribe to, kept outside React so that
// commands and handlers read the latest values after every wait.

export interface StateStore<State extends object> {
  /** The same object until the next change, as `useSyncExternalStore` needs. */
  getState(): State;
  subscribe(listener: () => void): () => void;
  /** Changes the members given; a patch that changes none tells no listener. */
  update(patch: Partial<State>): void;
  /** Puts a whole new state in place and tells every listener, unless it is the state already held. */
  replace(next: State): void;
}

export function createStateStore<State extends object>(initial: State): StateStore<State> {
  let state = initial;
  const listeners = new Set<() => void>();
  const replace = (next: State) => {
    if (Object.is(state, next)) return;
    state = next;
    for (const listener of [...listeners]) listener();
  };
  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    update(patch) {
      const keys = Object.keys(patch) as (keyof State)[];
      if (keys.every((key) => Object.is(state[key], patch[key]))) return;
      replace({ ...state, ...patch });
    },
    replace,
  };
}
