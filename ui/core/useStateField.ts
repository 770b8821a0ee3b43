// A component's view of one field of a state store.
import { useSyncExternalStore } from 'react';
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
