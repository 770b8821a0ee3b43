// The wall time the engine spent waiting on a book file's bytes. In the host a
// page's objects come by ranges over the app's own road, each a round trip
// that a busy machine makes long; a bound of work stands still meanwhile, as
// the waiting costs the engine nothing. Counted for the whole page: documents
// that read at the same time as a page draws (a cover, the warm-up) each read
// a bounded number of bytes.

let waiting = 0;
let since = 0;
let total = 0;

/** Marks a read of book bytes under way; the returned function marks it ended (once). */
export function awaitingBookBytes(now: () => number = () => performance.now()): () => void {
  if (waiting === 0) since = now();
  waiting += 1;
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    waiting -= 1;
    if (waiting === 0) total += now() - since;
  };
}

/** Wall time, up to now, during which some read of book bytes was under way. */
export function bookBytesAwaitedMs(now: () => number = () => performance.now()): number {
  return total + (waiting > 0 ? now() - since : 0);
}
