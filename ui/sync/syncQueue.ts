// Sync requests wait in one queue and run one at a time. A request for a book
// (or for the whole library) that is already waiting joins that entry; one
// whose entry is running waits for a new run.

interface Waiter {
  resolve: () => void;
  reject: (error: unknown) => void;
}

interface Entry {
  bookId?: string;
  waiters: Waiter[];
}

export type SyncRun = (bookId?: string) => Promise<void>;

export interface SyncQueue {
  request(bookId?: string | null): Promise<void>;
}

const WHOLE_LIBRARY = '*';

export function createSyncQueue(run: SyncRun): SyncQueue {
  const entries = new Map<string, Entry>();
  let running = false;

  async function work(): Promise<void> {
    if (running) return;
    running = true;
    try {
      for (let next = entries.entries().next(); !next.done; next = entries.entries().next()) {
        const [key, entry] = next.value;
        entries.delete(key);
        try {
          await run(entry.bookId);
          for (const waiter of entry.waiters) waiter.resolve();
        } catch (error) {
          for (const waiter of entry.waiters) waiter.reject(error);
        }
      }
    } finally {
      running = false;
    }
  }

  return {
    request(bookId) {
      const key = bookId || WHOLE_LIBRARY;
      return new Promise<void>((resolve, reject) => {
        const entry = entries.get(key);
        if (entry) entry.waiters.push({ resolve, reject });
        else entries.set(key, { bookId: bookId || undefined, waiters: [{ resolve, reject }] });
        void work();
      });
    },
  };
}
