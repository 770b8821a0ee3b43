/**
 * One call for book bytes: one range up to `length` bytes (fewer at the
 * file's end, none past it), or several ranges, each whole.
 */
export type BookBytesRequest =
  | { path: string; offset: number; length: number }
  | { path: string; ranges: readonly (readonly [number, number])[] };

export interface BookByteBounds {
  /** The most bytes of one call, as the host answers them. */
  readonly pieceBytes: number;
  /** The most ranges of one call, as the host takes them. */
  readonly rangesPerCall: number;
  /** Book bytes asked for and not yet come, over every read. */
  readonly bytesInFlight: number;
  /** Calls of one read under way at once. */
  readonly callsPerRead: number;
  /** Bytes of the joined reads under way at once. */
  readonly joinedAtOnce: number;
}

export interface PieceRead {
  readonly path: string;
  readonly ranges: readonly (readonly [number, number])[];
  /** One buffer of every byte rather than pieces handed on. */
  readonly join?: boolean;
}

export interface PieceReads {
  (read: PieceRead & { join: true }, onPiece: undefined, signal?: AbortSignal): Promise<ArrayBuffer>;
  (read: PieceRead & { join?: false }, onPiece: (piece: Uint8Array<ArrayBuffer>) => void, signal?: AbortSignal): Promise<number>;
}

export function bookByteBounds(): BookByteBounds;

export function createPieceReads(
  ask: (request: BookBytesRequest, signal?: AbortSignal) => Promise<ArrayBuffer>,
  bounds: BookByteBounds,
): PieceReads;
