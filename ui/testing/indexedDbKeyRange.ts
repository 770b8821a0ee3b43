// jsdom has no IndexedDB; each test installs a fresh factory of the stand-in
// library as `indexedDB`, whose key ranges serve every factory of it. The
// store builds ranges from the global, as a browser gives it.
import { Blob as NodeBlob } from 'node:buffer';
import { IDBKeyRange as StandInKeyRange } from 'fake-indexeddb';

if (typeof globalThis.IDBKeyRange === 'undefined') {
  globalThis.IDBKeyRange = StandInKeyRange;
}

// A browser's IndexedDB keeps a blob as a blob; the stand-in clones values
// with Node's `structuredClone`, which knows Node's blobs only, not jsdom's.
if (typeof window !== 'undefined' && globalThis.Blob !== NodeBlob) {
  globalThis.Blob = NodeBlob as unknown as typeof Blob;
  // Node's blobs answer with Node's own ArrayBuffer, which fails the page's
  // `instanceof ArrayBuffer` where a browser's blob would pass it.
  const nodeArrayBuffer = NodeBlob.prototype.arrayBuffer;
  NodeBlob.prototype.arrayBuffer = async function pageArrayBuffer(this: NodeBlob) {
    const bytes = new Uint8Array(await nodeArrayBuffer.call(this));
    const copy = new ArrayBuffer(bytes.byteLength);
    new Uint8Array(copy).set(bytes);
    return copy;
  };
}
