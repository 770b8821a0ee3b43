// The library store's side of the host for the session tests, answering on the
// shared fake bridge: the meta rows, the owner binding, the book list and file
// removal, enough to see where a session is written and what a sign-in clears.
// What was asked is read back from the bridge's own record of calls.
import 'fake-indexeddb/auto';
import type { Book } from '../../store/types';
import { installFakeBridge, type FakeBridge } from '../../testing/fakeBridge';

interface StorageCall {
  action: string;
  args: Record<string, unknown>;
}

type StorageWrap = (call: StorageCall, run: () => Promise<unknown>) => Promise<unknown>;

export interface TestHost {
  readonly bridge: FakeBridge;
  meta: Map<string, string>;
  books: Book[];
  /** The local_storage requests made, without the page's one-time move check. */
  storageCalls(): StorageCall[];
  /** The paths the file plugin was asked to remove. */
  removedFiles(): string[];
  /** Runs the local_storage requests from now on through `wrap`, to hold or fail them; undefined ends that. */
  interceptStorage(wrap: StorageWrap | undefined): void;
}

const accountId = /^[0-9a-fA-F-]{36}$/;
const isMoveCheck = ({ action, args }: StorageCall) => action === 'get' && args.id === 'indexeddb-migrated';

export function installTestHost(): TestHost {
  const meta = new Map([['indexeddb-migrated', '1']]);
  let books: Book[] = [];

  const owner = () => meta.get('account-owner');
  const checkOwner = (expected: unknown) => {
    if (expected !== undefined && expected !== owner()) throw 'Local library account changed before saving';
  };

  const storage = async ({ action, args }: StorageCall): Promise<unknown> => {
    switch (action) {
      case 'get': {
        const value = meta.get(args.id as string);
        return value === undefined ? null : { key: args.id, value };
      }
      case 'put':
        for (const row of args.values as { key: string; value: string }[]) meta.set(row.key, row.value);
        return null;
      case 'remove':
        for (const id of args.ids as string[]) meta.delete(id);
        return null;
      case 'bind': {
        const userId = args.userId as string;
        if (!accountId.test(userId)) throw 'Invalid Tervalon account ID';
        if (owner() !== undefined && owner() !== userId) throw 'This local library belongs to another Tervalon account';
        meta.set('account-owner', userId);
        return null;
      }
      case 'list':
        return books;
      case 'clear':
        checkOwner(args.expectedOwner);
        books = [];
        meta.clear();
        meta.set('indexeddb-migrated', '1');
        return null;
      default:
        throw `Unexpected action ${action}`;
    }
  };
  const plainStorage = (payload: unknown) => storage(payload as StorageCall);

  const bridge = installFakeBridge({
    'plugin:fs|remove': () => null,
    local_storage: plainStorage,
  });

  return {
    bridge,
    meta,
    get books() {
      return books;
    },
    set books(next) {
      books = next;
    },
    storageCalls: () =>
      bridge.calls
        .filter((call) => call.cmd === 'local_storage')
        .map((call) => call.payload as StorageCall)
        .filter((call) => !isMoveCheck(call)),
    removedFiles: () =>
      bridge.calls.filter((call) => call.cmd === 'plugin:fs|remove').map((call) => (call.payload as { path: string }).path),
    interceptStorage(wrap) {
      bridge.handlers.local_storage = wrap
        ? (payload) => {
            const call = payload as StorageCall;
            return isMoveCheck(call) ? storage(call) : wrap(call, () => storage(call));
          }
        : plainStorage;
    },
  };
}
