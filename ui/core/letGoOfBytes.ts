// A buffer its holder alone had and will not read again, its memory given
// back now. The script engine frees a buffer only at a collection of its own
// choosing, and a page that allocates next to nothing once a book is closed
// (the library showing) may not reach one for minutes: a closed book of
// 500 MB stayed in the host's web process for over two. Cut to nothing, a
// buffer frees its bytes at once. Where the engine cannot cut a buffer, it is
// handed over instead: its memory then waits for a collection as before, but
// the holder's views are empty all the same, so that a late read fails rather
// than reading a closed book.

type Cuttable = ArrayBuffer & { transfer?: (length?: number) => ArrayBuffer };

/** Frees `buffer`'s bytes; its views read as empty afterwards. Only for a buffer no one else holds. */
export function letGoOfBytes(buffer: ArrayBuffer): void {
  // Nothing to free, or let go of already.
  if (buffer.byteLength === 0) return;
  const cuttable = buffer as Cuttable;
  if (typeof cuttable.transfer === 'function') cuttable.transfer(0);
  else structuredClone(buffer, { transfer: [buffer] });
}
