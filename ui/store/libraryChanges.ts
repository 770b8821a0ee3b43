// What the page knows of changes to its library since a sync last looked:
// the account binding's generation, and the books whose items may have been
// written without a sync record. A library is known by what holds it (the
// host's bridge, or the browser's database factory), so a page that swaps it
// (a test's second device) starts afresh; another tab's writes reach this page
// through a broadcast and count as changes to everything.
import { ipcBridgeProperty } from '../host/ipc';
import { isNativeHost } from '../host/platform';

export interface LibraryChanges {
  /** Raised whenever the library's owner may have changed. */
  ownerGeneration: number;
  /** Books written since they were last seeded, each with the count of writes at its last write; `all`: every book. */
  unseeded: Map<string, number> | 'all';
  writes: number;
}

const libraries = new WeakMap<object, LibraryChanges>();
const channelName = 'tervalon-library-changes';
let channel: BroadcastChannel | undefined;

function libraryHolder(): object {
  if (isNativeHost()) return (window as unknown as Record<string, object>)[ipcBridgeProperty] ?? libraries;
  return typeof indexedDB === 'undefined' ? libraries : indexedDB;
}

function everythingChanged(changes: LibraryChanges): void {
  changes.ownerGeneration += 1;
  changes.writes += 1;
  changes.unseeded = 'all';
}

function listenToOtherTabs(): void {
  if (channel || typeof BroadcastChannel === 'undefined' || isNativeHost()) return;
  channel = new BroadcastChannel(channelName);
  channel.onmessage = () => everythingChanged(libraryChanges());
  // A page never ends on this channel's account; a test process should not wait on it.
  (channel as unknown as { unref?: () => void }).unref?.();
}

export function libraryChanges(): LibraryChanges {
  const holder = libraryHolder();
  let changes = libraries.get(holder);
  if (!changes) {
    changes = { ownerGeneration: 0, unseeded: 'all', writes: 0 };
    libraries.set(holder, changes);
  }
  listenToOtherTabs();
  return changes;
}

function tellOtherTabs(): void {
  try {
    channel?.postMessage('changed');
  } catch {
    // A closed channel: the other tabs seed everything at their next run anyway.
  }
}

/** A local write that may leave items of these books (or, without ids, of any book) without a record. */
export function noteWrite(bookIds?: Iterable<string | null | undefined>): void {
  const changes = libraryChanges();
  changes.writes += 1;
  if (!bookIds) changes.unseeded = 'all';
  else if (changes.unseeded !== 'all') {
    for (const id of bookIds) if (typeof id === 'string') changes.unseeded.set(id, changes.writes);
  }
  tellOtherTabs();
}

/** The binding may change: a sync must read the owner again before it trusts it. */
export function noteOwnerChange(): void {
  const changes = libraryChanges();
  changes.ownerGeneration += 1;
  changes.writes += 1;
  changes.unseeded = 'all';
  tellOtherTabs();
}
