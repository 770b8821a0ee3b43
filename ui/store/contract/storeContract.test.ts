// The store contract against both back-ends. The native half needs the native
// store's command-line harness; `make ui-test` builds it and sets
// TERVALON_STORE_CLI.
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ipcBridgeProperty } from '../../host/ipc';
import { isNativeHost } from '../../host/platform';
import * as browser from '../browserStore';
import * as store from '../storeClient';
import type { Book } from '../types';
import { contractCases, type Backend, type ContractCase, type ContractContext } from './cases';
import { installNativeStoreHost, storeCliPath, type NativeStoreHost } from './nativeStoreHost';
import { byteList } from './fixtures';

function expectedFor(testCase: ContractCase, backend: Backend): unknown {
  if (testCase.difference !== undefined) return testCase[backend];
  return testCase.expected;
}

function casesFor(backend: Backend): ContractCase[] {
  return contractCases.filter((testCase) => testCase.only === undefined || testCase.only === backend);
}

beforeEach(() => {
  // Every case starts from an empty browser database (the native half reads it for the move-in).
  globalThis.indexedDB = new IDBFactory();
});

describe('store contract: IndexedDB back-end', () => {
  const ctx: ContractContext = {
    backend: 'browser',
    content: (book: Book | undefined) => byteList(book?.bytes),
    bookFiles: () => [],
    heldBook: (id: string) => browser.getBook(id),
  };
  it.each(casesFor('browser').map((c) => [c.name, c] as const))('%s', async (_name, testCase) => {
    expect(await testCase.run(ctx)).toEqual(expectedFor(testCase, 'browser'));
  });
});

describe('store back-end choice', () => {
  afterEach(() => {
    delete (window as unknown as Record<string, unknown>)[ipcBridgeProperty];
  });

  it("follows the interface's platform test: the bridge property's presence means the host", async () => {
    Object.defineProperty(window, ipcBridgeProperty, { value: undefined, configurable: true });
    expect(isNativeHost()).toBe(true);
    await expect(store.listBooks()).rejects.toThrow('local_storage needs the host');
  });
});

if (!storeCliPath) {
  describe.skip('store contract: native store (TERVALON_STORE_CLI is not set; `make ui-test` builds the harness and sets it)', () => {
    it('needs tervalon-store-cli', () => undefined);
  });
} else {
  describe('store contract: native store', () => {
    let host: NativeStoreHost;
    beforeEach(() => {
      host = installNativeStoreHost();
    });
    afterEach(async () => {
      await host.uninstall();
    });
    const ctx: ContractContext = {
      backend: 'native',
      content: (book: Book | undefined) => (book?.filePath ? host.readBytes(book.filePath) : []),
      bookFiles: () => host.bookFiles(),
      heldBook: (id: string) => host.cli!.request('get', { table: 'books', id }),
    };
    it.each(casesFor('native').map((c) => [c.name, c] as const))('%s', async (_name, testCase) => {
      expect(await testCase.run(ctx)).toEqual(expectedFor(testCase, 'native'));
    });
  });
}
