// The bytes of host book files the engine read lately, kept in the page past
// the document that read them. Reopening a book (back to the library and in
// again, or after the warm-up opened it ahead) asks for the same ranges: the
// tail, the cross-reference data, the page tree down to the page, its content
// and fonts, each request waiting on the one before. Each wait is a round trip
// through the bridge (30-150 ms on a busy machine) where the browser build
// reads bytes it holds; a held range answers at once.
//
// A book file's bytes never change under its path (every write makes a new
// file), so what is held stays true; its size is part of the key all the same.
// What is held is bounded in bytes, the least recently used dropped first, and
// a single large read (a scanned page's picture) is not kept, so that it does
// not push out what every open of a book needs.

/** The engine's unit of reading; held bytes are kept unit by unit. */
export interface HeldRangesOptions {
  unitBytes: number;
  /** The most bytes held over every file. */
  limitBytes: number;
  /** A read longer than this is handed on but not kept. */
  largestKept: number;
}

/** A stretch of a requested range: its bytes when held, else to be read. */
export interface RangePart {
  begin: number;
  end: number;
  bytes?: Uint8Array;
}

export interface HeldRanges {
  /** [begin, end) of the file in parts, in order: the held units with their bytes, the rest as runs to read; a range past the file's end, one run. */
  parts(file: { path: string; size: number }, begin: number, end: number): RangePart[];
  /** Keeps the whole units of `bytes`, read from `begin` (a short last unit at the file's end too). */
  keep(file: { path: string; size: number }, begin: number, bytes: Uint8Array): void;
  /** Bytes held now. */
  heldBytes(): number;
}

export function createHeldRanges({ unitBytes, limitBytes, largestKept }: HeldRangesOptions): HeldRanges {
  // Insertion order is the order of use: a unit found is put last again.
  const units = new Map<string, Uint8Array>();
  let held = 0;
  const keyOf = (file: { path: string; size: number }, unit: number) => `${file.size}\u0000${file.path}\u0000${unit}`;

  const take = (key: string): Uint8Array | undefined => {
    const bytes = units.get(key);
    if (bytes) {
      units.delete(key);
      units.set(key, bytes);
    }
    return bytes;
  };

  return {
    parts(file, begin, end) {
      const parts: RangePart[] = [];
      const add = (from: number, to: number, bytes?: Uint8Array) => {
        const last = parts.at(-1);
        if (!bytes && last && !last.bytes && last.end === from) last.end = to;
        else parts.push(bytes ? { begin: from, end: to, bytes } : { begin: from, end: to });
      };
      for (let at = begin, stop = Math.min(end, file.size); at < stop; ) {
        const unit = Math.floor(at / unitBytes);
        const unitBegin = unit * unitBytes;
        const unitEnd = Math.min(unitBegin + unitBytes, file.size);
        const to = Math.min(stop, unitEnd);
        const bytes = take(keyOf(file, unit));
        add(at, to, bytes && bytes.subarray(at - unitBegin, to - unitBegin));
        at = to;
      }
      // Past the file's end nothing is held: read, and the read says the file ended.
      return parts.length > 0 && parts.at(-1)!.end === end ? parts : [{ begin, end }];
    },
    keep(file, begin, bytes) {
      if (bytes.byteLength > largestKept) return;
      const end = begin + bytes.byteLength;
      for (let unit = Math.ceil(begin / unitBytes); unit * unitBytes < end; unit += 1) {
        const unitBegin = unit * unitBytes;
        const unitEnd = Math.min(unitBegin + unitBytes, file.size);
        if (unitEnd > end) break;
        const key = keyOf(file, unit);
        if (take(key)) continue;
        // A copy of its own: the engine may take the read's buffer away to its worker.
        units.set(key, bytes.slice(unitBegin - begin, unitEnd - begin));
        held += unitEnd - unitBegin;
      }
      for (const [key, unitBytesHeld] of units) {
        if (held <= limitBytes) break;
        units.delete(key);
        held -= unitBytesHeld.byteLength;
      }
    },
    heldBytes: () => held,
  };
}
