// Inside the host, a downloaded book's file is named after the book's id: an
// id that is not one the library makes is refused before any request is sent
// or any file is written.
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, uninstallFakeBridge } from '../testing/fakeBridge';
import { createCloudSyncClient } from './cloudSyncClient';
import { testBook } from './testing/libraryFixtures';

const userId = '3c4d5e6f-7a8b-4c9d-8e0f-1a2b3c4d5e6f';

// The first store call inside the host empties the page's older browser library.
beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
});
afterEach(uninstallFakeBridge);

describe('book files inside the host', () => {
  it.each(['../../escape', 'b1/../../x', `${'a'.repeat(35)}/`])('refuses to download the book %j', async (id) => {
    const bridge = installFakeBridge({
      local_storage: (payload) => {
        const { action, args } = payload as { action: string; args: { table?: string; id?: string } };
        if (action === 'get' && args.table === 'meta') return args.id === 'account-owner' ? { key: 'account-owner', value: userId } : { key: args.id, value: true };
        if (action === 'get' && args.table === 'books') return { ...testBook({ id }), bytes: undefined };
        throw new Error(`unexpected ${action}`);
      },
    });
    const fetchImpl = vi.fn();
    const client = createCloudSyncClient({ baseUrl: 'http://127.0.0.1:9', token: 't', userId, fetchImpl });

    await expect(client.downloadBook(id)).rejects.toThrow('Book id is not a library id');
    expect(fetchImpl).not.toHaveBeenCalled();
    expect(bridge.commands().filter((cmd) => cmd.startsWith('plugin:fs'))).toEqual([]);
  });
});
