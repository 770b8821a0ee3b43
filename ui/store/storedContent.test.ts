import { describe, expect, it } from 'vitest';
import { blobReader, wholeContent } from './storedContent';

const content = new Blob([Uint8Array.from({ length: 10 }, (_, index) => index)]);
const list = (bytes: ArrayBuffer | Uint8Array) => Array.from(new Uint8Array(bytes));

describe('a book content blob read by ranges', () => {
  const reader = blobReader('store:b1', content);

  it.each([
    ['a range inside', () => reader.read(2, 3), [2, 3, 4]],
    ['a range past the end, cut at it', () => reader.read(8, 5), [8, 9]],
    ['ranges one after another', () => reader.readRanges([[7, 2], [0, 2]]), [7, 8, 0, 1]],
    ['the whole content', () => wholeContent(content), [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]],
  ] as const)('gives %s', async (_case, read, want) => {
    expect(list(await read())).toEqual(want);
  });

  it('hands a long range over in pieces and counts what came', async () => {
    const pieces: number[][] = [];
    expect(await reader.readPieces(4, 100, (piece) => pieces.push(list(piece)))).toBe(6);
    expect(pieces.flat()).toEqual([4, 5, 6, 7, 8, 9]);
  });

  it('reads nothing once its signal aborts', async () => {
    const stop = new AbortController();
    stop.abort();
    await expect(reader.read(0, 4, { signal: stop.signal })).rejects.toThrow();
    expect(reader.size).toBe(10);
  });
});
