// One book's edits, one after the other: each reads the stored list only after
// every earlier edit has written, so none works on a stale list.
import type { MapNode } from '../store/types';

export interface EditQueueStore {
  /** The stored list, or null when the edit must be skipped. */
  read(): Promise<MapNode[] | null>;
  write(previous: MapNode[], next: MapNode[]): Promise<void>;
}

export interface CommittedEdit {
  previous: MapNode[];
  next: MapNode[];
}

export interface EditResult extends CommittedEdit {
  /** Waits, without failing, for every edit queued up to the moment this one finished. */
  flush(): Promise<void>;
}

export interface EditQueue {
  enqueue(transform: (current: MapNode[]) => MapNode[], onCommitted?: (edit: CommittedEdit) => void): Promise<EditResult | null>;
  /** The last queued edit; fails when that edit failed. */
  flush(): Promise<unknown>;
}

const ignore = () => undefined;

export function createEditQueue(store: EditQueueStore): EditQueue {
  let tail: Promise<void> = Promise.resolve();
  let last: Promise<unknown> = Promise.resolve();

  return {
    enqueue(transform, onCommitted) {
      const edit = tail.then(async (): Promise<EditResult | null> => {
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
