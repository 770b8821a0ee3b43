// Node's SHA-256 refuses buffers made in the test's realm, as the documents
// that the interface decodes or builds itself are. Tests that hash such
// buffers mock the hash's module with `withNodeRealmHash`.
import type * as Sha256 from '../../core/sha256';

/** A copy of the bytes in a buffer of Node's own realm. */
export function nodeRealmBuffer(bytes: ArrayBuffer | Uint8Array): ArrayBuffer {
  const copy = Buffer.from(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
  return copy.buffer.slice(copy.byteOffset, copy.byteOffset + copy.byteLength) as ArrayBuffer;
}

export function withNodeRealmHash(real: typeof Sha256): typeof Sha256 {
  return { ...real, sha256Hex: (bytes: ArrayBuffer) => real.sha256Hex(nodeRealmBuffer(bytes)) };
}
