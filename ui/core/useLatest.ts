// The value of the last render, for handlers and effects that outlive it.
import { useRef, type RefObject } from 'react';

/** A ref that holds `value` as of the latest render; read `current` when acting, not when subscribing. */
export function useLatest<T>(value: T): RefObject<T> {
  const latest = useRef(value);
  latest.current = value;
  return latest;
}
