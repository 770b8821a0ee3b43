// The library store's side of the host for the session tests, on the shared
// fake bridge: the meta rows, the owner binding, the book list and file
// removal, enough to see where a session is written and what a sign-in clears.
import 'fake-indexeddb/auto';
import type { Book } from '../store/types';
import { installFakeBridge } from '../testing/fakeBridge';

interface StorageCall {
  action: string;
  args: Record<string, unknown>;
}

export interface TestHost {
  meta: Map<string, string>;
  books: Book[];
  removedFiles: string[];
  /** Every local_storage request after the one-time move check. */
  calls: StorageCall[];
  /** Wraps a local_storage request before it runs, to hold or fail it. */
  intercept: ((call: StorageCall, run: () => Promise<unknown>) => Promise<unknown>) | undefined;
  uninstall(): void;
}

const accountId = /^[0-9a-fA-F-]{36}$/;

export function installTestHost(): TestHost {
  const host: TestHost = {
    meta: new Map([['indexeddb-migrated', '1']]),
    books: [],
    removedFiles: [],
    calls: [],
    intercept: undefined,
    uninstall: () => bridge.uninstall(),
  };

  const owner = () => host.meta.get('account-owner');
  const checkOwner = (expected: unknown) => {
    if (expected !== undefined && expected !== owner()) throw 'Local library account changed before saving';
  };

  const storage = async ({ action, args }: StorageCall): Promise<unknown> => {
    switch (action) {
      case 'get': {
        const value = host.meta.get(args.id as string);
        return value === undefined ? null : { key: args.id, value };
      }
      case 'put':
        for (const row of args.values as { key: string; value: string }[]) host.meta.set(row.key, row.value);
        return null;
      case 'remove':
        for (const id of args.ids as string[]) host.meta.delete(id);
        return null;
      case 'bind': {
        const userId = args.userId as string;
        if (!accountId.test(userId)) throw 'Invalid Tervalon account ID';
        if (owner() !== undefined && owner() !== userId) throw 'This local library belongs to another Tervalon account';
        host.meta.set('account-owner', userId);
        return null;
      }
      case 'list':
        return host.books;
      case 'clear':
        checkOwner(args.expectedOwner);
        host.books = [];
        host.meta.clear();
        host.meta.set('indexeddb-migrated', '1');
        return null;
      default:
        throw `Unexpected action ${action}`;
    }
  };

  const bridge = installFakeBridge({
    'plugin:fs|remove': (payload) => {
      host.removedFiles.push((payload as { path: string }).path);
      return null;
    },
    local_storage: (payload) => {
      const call = payload as StorageCall;
      if (call.action === 'get' && call.args.id === 'indexeddb-migrated') return storage(call);
      host.calls.push(call);
      return host.intercept ? host.intercept(call, () => storage(call)) : storage(call);
    },
  });
  return host;
}
