// A book's content as the browser's store holds it: a blob, which the page
// reads a range of at a time, so that a reader of a book of hundreds of
// megabytes never holds it whole (an older library holds a buffer instead,
// read whole).

export type StoredContent = Blob | ArrayBuffer;

// A value read back from IndexedDB may come from another realm: no `instanceof`.
export function isStoredBlob(content: StoredContent): content is Blob {
  return typeof (content as Partial<Blob>).slice === 'function' && typeof (content as Partial<Blob>).arrayBuffer === 'function';
}

export async function wholeContent(content: StoredContent): Promise<ArrayBuffer> {
  return isStoredBlob(content) ? content.arrayBuffer() : content;
}

interface ReadOptions {
  signal?: AbortSignal;
}

async function rangeOf(blob: Blob, offset: number, length: number, options?: ReadOptions): Promise<ArrayBuffer> {
  options?.signal?.throwIfAborted();
  const bytes = await blob.slice(offset, offset + length).arrayBuffer();
  options?.signal?.throwIfAborted();
  return bytes;
}

/** Reads `blob` by ranges as a library file's reader does; `name` keys what the page keeps of its ranges. */
export function blobReader(name: string, blob: Blob) {
  const read = (offset: number, length: number, options?: ReadOptions) => rangeOf(blob, offset, length, options);
  return {
    path: name,
    size: blob.size,
    read,
    readRanges: async (ranges: readonly (readonly [number, number])[], options?: ReadOptions): Promise<ArrayBuffer> => {
      const parts = await Promise.all(ranges.map(([offset, length]) => read(offset, length, options)));
      return new Blob(parts).arrayBuffer();
    },
    readPieces: async (
      offset: number,
      length: number,
      onPiece: (piece: Uint8Array<ArrayBuffer>) => void,
      options?: ReadOptions,
    ): Promise<number> => {
      // A piece at a time: a long range never stands whole in one buffer.
      const pieceBytes = 4 * 1024 * 1024;
      const end = Math.min(blob.size, offset + length);
      let at = offset;
      for (; at < end; at += pieceBytes) onPiece(new Uint8Array(await read(at, Math.min(pieceBytes, end - at), options)));
      return Math.max(0, end - offset);
    },
  };
}
