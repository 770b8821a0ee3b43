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

/**
 * Shows an edit before its write has finished; gives back what takes it back
 * when the write fails.
 */
export type ShowEdit<Next> = (edit: CommittedEdit<Next>) => (() => void) | void;

export interface EditQueue<Next = MapNode[]> {
  /**
   * `onWriting` runs once the edit is made, while it is written; `onCommitted`
   * once it is written.
   */
  enqueue(
    transform: (current: MapNode[]) => Next,
    onCommitted?: (edit: CommittedEdit<Next>) => void,
    onWriting?: ShowEdit<Next>,
  ): Promise<EditResult<Next> | null>;
  /** The last queued edit; fails when that edit failed. */
  flush(): Promise<unknown>;
}

const ignore = () => undefined;

export function createEditQueue<Next = MapNode[]>(store: EditQueueStore<Next>): EditQueue<Next> {
  let tail: Promise<void> = Promise.resolve();
  let last: Promise<unknown> = Promise.resolve();

  return {
    enqueue(transform, onCommitted, onWriting) {
      const edit = tail.then(async (): Promise<EditResult<Next> | null> => {
        const previous = await store.read();
        if (!previous) return null;
        const next = transform(previous);
        const takeBack = onWriting?.({ previous, next });
        try {
          await store.write(previous, next);
        } catch (error) {
          takeBack?.();
          throw error;
        }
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
