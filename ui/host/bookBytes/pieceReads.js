// The one place where book bytes are cut into calls, paced, put in order and
// joined. It runs in the bridge's worker where the host has one, and on the
// page where it has not: the build puts this very text into the bridge script
// in place of its marker (its `export`s dropped), and the bridge hands the
// worker the functions' own source. So it stands on nothing but its arguments.

/**
 * The bounds of the page's reads. One call asks the host for no more bytes or
 * ranges than it answers (a test holds these to the host's own). The calls
 * are as large as the host answers: WebKit brings every answer in through the
 * page's thread at a cost of its own besides its bytes, and calls of 4 MiB
 * read 64 MiB three to four times as fast as calls of 1 MiB. Bytes asked for
 * and not yet come stay within `bytesInFlight` over every read, which bounds
 * what the host and WebKit hold on their way; two calls of one read under
 * way at once keep two long reads at full speed. A joined read holds a buffer
 * of its whole length until it ends: forty reads of 64 MiB let in together
 * held 2.5 GiB, and the web process then held up the page's other calls for
 * 100-250 ms at a time, so the joined reads under way hold `joinedAtOnce` at
 * most (a longer one goes alone).
 */
export function bookByteBounds() {
  const MiB = 1024 * 1024;
  return { pieceBytes: 4 * MiB, rangesPerCall: 4096, bytesInFlight: 16 * MiB, callsPerRead: 2, joinedAtOnce: 128 * MiB };
}

/**
 * Reads over `ask(request, signal)`, one call of the host's road or door,
 * resolving with the call's bytes (fewer at the file's end). A read is
 * `{ path, ranges, join }`, [offset, length] ranges each cut into calls within
 * the bounds; it resolves with the bytes one after another in one buffer when
 * `join` (a one-call read's answer itself), else hands each call's bytes to
 * `onPiece` in the file's order however the calls come back and resolves with
 * how many came. An answer shorter than asked ends the read: the file ended.
 * `signal` stops it: no call after, those under way stopped, and it rejects.
 */
export function createPieceReads(ask, bounds) {
  // A budget taken in turns: a share waits, in the order asked, until it fits
  // beside those not yet given back; one larger than the whole goes alone.
  const budget = (limit) => {
    let used = 0;
    const waiting = [];
    const admit = () => {
      while (waiting.length > 0 && (used === 0 || used + waiting[0].bytes <= limit)) waiting.shift().grant();
    };
    return (bytes, signal) =>
      new Promise((resolve, reject) => {
        if (signal && signal.aborted) return reject(signal.reason);
        const onAbort = () => {
          waiting.splice(waiting.indexOf(waiter), 1);
          admit();
          reject(signal.reason);
        };
        const waiter = {
          bytes,
          grant: () => {
            if (signal) signal.removeEventListener('abort', onAbort);
            used += bytes;
            let given = false;
            resolve(() => {
              if (given) return;
              given = true;
              used -= bytes;
              admit();
            });
          },
        };
        if (signal) signal.addEventListener('abort', onAbort, { once: true });
        waiting.push(waiter);
        admit();
      });
  };
  const inFlight = budget(bounds.bytesInFlight);
  const joins = budget(bounds.joinedAtOnce);

  // Each range whole across the calls, in order, every call within the bounds.
  const cut = (ranges) => {
    const calls = [];
    let call = { ranges: [], bytes: 0 };
    for (const [offset, length] of ranges) {
      let at = 0;
      do {
        const size = Math.max(0, Math.min(bounds.pieceBytes, length - at));
        if (call.ranges.length === bounds.rangesPerCall || (call.ranges.length > 0 && call.bytes + size > bounds.pieceBytes)) {
          calls.push(call);
          call = { ranges: [], bytes: 0 };
        }
        call.ranges.push([offset + at, size]);
        call.bytes += size;
        at += size;
      } while (at < length);
    }
    if (call.ranges.length > 0) calls.push(call);
    return calls;
  };

  return async function read({ path, ranges, join }, onPiece, signal) {
    const calls = cut(ranges);
    const total = calls.reduce((sum, call) => sum + call.bytes, 0);
    // A read of several ranges asks for each whole; one range, for what the file has of it.
    const request = (call) =>
      ranges.length > 1 ? { path, ranges: call.ranges } : { path, offset: call.ranges[0][0], length: call.ranges[0][1] };
    const budgeted = async (call) => {
      const release = await inFlight(call.bytes, signal);
      try {
        return await ask(request(call), signal);
      } finally {
        release();
      }
    };
    if (join && calls.length <= 1) return calls.length === 0 ? new ArrayBuffer(0) : budgeted(calls[0]);
    const releaseJoin = join ? await joins(total, signal) : () => {};
    // Made once the first bytes have come, not when the read is asked for:
    // reads asked at once then make their buffers in turns.
    let joined;
    let came = 0;
    let ended = false;
    const handOn = (piece) => {
      if (!join) return piece.byteLength > 0 ? onPiece(new Uint8Array(piece)) : undefined;
      if (piece.byteLength === 0) return;
      joined ??= new Uint8Array(total);
      joined.set(new Uint8Array(piece), came - piece.byteLength);
      // Copied, a piece is given back at once: a worker left idle may not
      // collect for minutes, and a whole read of a 500 MB book left as much.
      if (typeof piece.transfer === 'function') piece.transfer(0);
      else structuredClone(piece, { transfer: [piece] });
    };
    // Answers that came before the one ahead of them, waiting their turn,
    // each holding its share of the budget until it is handed on: where
    // `onPiece` returns a promise, until that settles (a worker's piece is in
    // flight until the page has taken it, so a busy page is not sent more).
    const early = new Map();
    let next = 0;
    let asked = 0;
    const lane = async () => {
      while (!ended && asked < calls.length) {
        const index = asked++;
        const release = await inFlight(calls[index].bytes, signal);
        let piece;
        try {
          piece = await ask(request(calls[index]), signal);
        } catch (error) {
          release();
          throw error;
        }
        if (ended) return release();
        early.set(index, { piece, release });
        while (early.has(next) && !ended) {
          const { piece: first, release: given } = early.get(next);
          early.delete(next);
          came += first.byteLength;
          ended = first.byteLength < calls[next].bytes;
          next += 1;
          try {
            await handOn(first);
          } finally {
            given();
          }
        }
      }
    };
    try {
      await Promise.all(Array.from({ length: Math.min(bounds.callsPerRead, calls.length) }, lane));
    } finally {
      ended = true;
      releaseJoin();
      for (const { release } of early.values()) release();
    }
    if (!join) return came;
    if (!joined) return new ArrayBuffer(0);
    return came === total ? joined.buffer : joined.slice(0, came).buffer;
  };
}
