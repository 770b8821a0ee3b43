// jsdom has no IndexedDB; each test installs a fresh factory of the stand-in
// library as `indexedDB`, whose key ranges serve every factory of it. The
// store builds ranges from the global, as a browser gives it.
import { IDBKeyRange as StandInKeyRange } from 'fake-indexeddb';

if (typeof globalThis.IDBKeyRange === 'undefined') {
  globalThis.IDBKeyRange = StandInKeyRange;
}
