// Work that the page's process may not survive (an import copying a large
// book, a book's page drawn ahead) leaves a mark in local storage while it
// runs. The host loads the page again when its process ends; the new page
// finds the mark and knows what was under way. A mark that cannot be written
// (storage refused) is no reason to stop the work.

export interface WorkMark {
  /** Marks `value` as under way. */
  set(value: string): void;
  /** The work ended, however it ended. */
  clear(): void;
  /** What was under way when the last page went, once: the mark is cleared. */
  take(): string | null;
}

export function workMark(key: string, storage: () => Storage | undefined = () => globalThis.localStorage): WorkMark {
  const quietly = <T>(step: (store: Storage) => T, otherwise: T): T => {
    try {
      const store = storage();
      return store ? step(store) : otherwise;
    } catch {
      return otherwise;
    }
  };
  return {
    set: (value) => quietly((store) => store.setItem(key, value), undefined),
    clear: () => quietly((store) => store.removeItem(key), undefined),
    take: () =>
      quietly((store) => {
        const value = store.getItem(key);
        store.removeItem(key);
        return value;
      }, null),
  };
}
