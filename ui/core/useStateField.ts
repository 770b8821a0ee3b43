// A component's view of one field of a state store.
import { useMemo, useSyncExternalStore } from 'react';
import type { StateStore } from './stateStore';

/**
 * Re-renders the component only when what `select` takes from the state
 * changes (by `Object.is`): a notice or a dialog's text must not redraw the
 * map, whose drawing grows with the whole list. `select` must give a value
 * of the state as it is, or a primitive, never a new object.
 */
export function useStateField<State extends object, Field>(
  store: Pick<StateStore<State>, 'subscribe' | 'getState'>,
  select: (state: State) => Field,
): Field {
  const read = () => select(store.getState());
  return useSyncExternalStore(store.subscribe, read, read);
}

/**
 * The fields `keys` names, as one object that stays the same until one of
 * them changes (by `Object.is`): a component that shows several fields is
 * drawn again for those alone. `keys` must be the same list at every render.
 */
export function useStateFields<State extends object, Key extends keyof State>(
  store: Pick<StateStore<State>, 'subscribe' | 'getState'>,
  keys: readonly Key[],
): Pick<State, Key> {
  const read = useMemo(() => {
    let held: Pick<State, Key> | null = null;
    return () => {
      const state = store.getState();
      const last = held;
      if (last && keys.every((key) => Object.is(last[key], state[key]))) return last;
      const picked = {} as Pick<State, Key>;
      for (const key of keys) picked[key] = state[key];
      held = picked;
      return picked;
    };
  }, [store, keys]);
  return useSyncExternalStore(store.subscribe, read, read);
}
