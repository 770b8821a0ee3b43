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
}
