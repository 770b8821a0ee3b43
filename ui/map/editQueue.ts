// One book's edits, one after the other: each reads the stored list only after
// every earlier edit has written, so none works on a stale list.
import type { MapNode } from '../store/types';

/** `Next`: what an edit makes of the list it read, the next list or more. */
export interface EditQueueStore<Next = MapNode[]> {
  /** The stored list, or null when the edit must be skipped. */
  read(): Promise<MapNode[] | null>;
  write(previous: MapNode[], next: Next): Promise<void>;
}

export interface CommittedEdit<Next = MapNode[]> {
  previous: MapNode[];
  next: Next;
}

export interface EditResult<Next = MapNode[]> extends CommittedEdit<Next> {
  /** Waits, without failing, for every edit queued up to the moment this one finished. */
  flush(): Promise<void>;
}

export interface EditQueue<Next = MapNode[]> {
  enqueue(
    transform: (current: MapNode[]) => Next,
    onCommitted?: (edit: CommittedEdit<Next>) => void,
  ): Promise<EditResult<Next> | null>;
  /** The last queued edit; fails when that edit failed. */
  flush(): Promise<unknown>;
}

const ignore = () => undefined;

export function createEditQueue<Next = MapNode[]>(store: EditQueueStore<Next>): EditQueue<Next> {
  let tail: Promise<void> = Promise.resolve();
  let last: Promise<unknown> = Promise.resolve();

  return {
    enqueue(transform, onCommitted) {
      const edit = tail.then(async (): Promise<EditResult<Next> | null> => {
        const previous = await store.read();
        if (!previous) return null;
        const next = transform(previous);
        await store.write(previous, next);
        onCommitted?.({ previous, next });
        const upToNow = tail;
        return { previous, next, flush: () => upToNow };
      });
      last = edit;
      tail = edit.then(ignore, ignore);
      return edit;
    },
    flush: () => last,
  };
}
