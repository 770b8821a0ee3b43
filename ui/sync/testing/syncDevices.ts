// Simulated devices for sync tests: each has a library of its own (its own
// IndexedDB) and a sync client, all signed in to one account of the loopback
// service stand-in that the test started. The page has one `indexedDB`, so a
// device's work runs in turns: `device.run` puts its library in place for the
// length of the work and lets no other device in meanwhile.
import { IDBFactory } from 'fake-indexeddb';
import { afterAll, afterEach, beforeAll, beforeEach } from 'vitest';
import { startAccountService, type AccountService } from '../../../e2e/standins/account-service.mjs';
import type { FetchLike } from '../../account/serviceApi';
import type { InvokeOptions } from '../../host/ipc';
import { bindLibrary } from '../../store/storeClient';
import { installNativeStoreHost, type NativeStoreHost } from '../../store/contract/nativeStoreHost';
import { installFakeBridge, uninstallFakeBridge, type BridgeHandler } from '../../testing/fakeBridge';
import { createCloudSyncClient, type CloudSyncClient } from '../cloudSyncClient';

export interface Account {
  userId: string;
  email: string;
  password: string;
}

export interface Device {
  readonly name: string;
  readonly token: string;
  /** Runs work against this device's library, alone. */
  run<T>(work: (client: CloudSyncClient) => Promise<T>): Promise<T>;
  /** A new client for the same library (after a token change, or with another fetch). */
  renew(options?: { token?: string; fetchImpl?: FetchLike; recordTimeoutMs?: number; transferTimeoutMs?: number; tell?: (text: string) => void }): void;
  /** Inside the host only: its store, book files and application data folder. */
  readonly native?: NativeStoreHost;
  /** Inside the host only: the host commands its runs sent, with their arguments. */
  readonly hostCalls: { cmd: string; payload: unknown }[];
  /** Ends the device: the host's store harness stops and its folder goes. */
  close(): Promise<void>;
}

let turn: Promise<unknown> = Promise.resolve();

let bytesInNodeRealm = false;

/**
 * The platform's fetch, with response bytes handed out in Node's own realm:
 * under jsdom, Web Crypto refuses the test realm's ArrayBuffers, which a page
 * (one realm) never meets. Every response's bytes, not only the fetched one's:
 * the sync transport hands its handlers a response of its own around the body.
 */
export const nodeRealmFetch: FetchLike = (input, init) => {
  if (!bytesInNodeRealm) {
    bytesInNodeRealm = true;
    const read = Response.prototype.arrayBuffer;
    Response.prototype.arrayBuffer = async function (this: Response) {
      return inNodeRealm(await read.call(this));
    };
  }
  return fetch(input, init);
};

function inNodeRealm(buffer: ArrayBuffer): ArrayBuffer {
  const copy = Buffer.alloc(buffer.byteLength);
  copy.set(new Uint8Array(buffer));
  return copy.buffer as ArrayBuffer;
}

export async function createAccount(service: AccountService, email = `reader-${crypto.randomUUID()}@example.com`): Promise<Account> {
  const password = 'correct horse battery';
  const { userId } = await service.control<{ userId: string }>('POST', '/__test/users', { email, password });
  return { userId, email, password };
}

/** A fresh bearer token for the account, as a sign-in on another device gets one. */
export async function signIn(service: AccountService, account: Account): Promise<string> {
  const response = await fetch(`${service.origin}/api/v1/auth/email/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: account.email, password: account.password }),
  });
  if (!response.ok) throw new Error(`sign-in failed (${response.status})`);
  return ((await response.json()) as { token: string }).token;
}

/**
 * A device with a library of its own: by default a plain browser's (IndexedDB);
 * with `native`, the host's (the real native store through its harness, book
 * files in a folder of its own), whose bridge is on the page during its turns only.
 */
export async function createDevice(service: AccountService, account: Account, name: string, { native = false } = {}): Promise<Device> {
  // The host's first store call moves a browser library in; this device's page has none.
  const factory = new IDBFactory();
  const nativeHost = native ? installNativeStoreHost() : undefined;
  uninstallFakeBridge();
  // Book files read back in Node's realm too, for the same reason as the fetch above.
  const handlers: Record<string, BridgeHandler> = nativeHost?.bridge.handlers ?? {};
  const hostCalls: Device['hostCalls'] = [];
  const inNodeRealmFrom = (cmd: string): BridgeHandler => async (payload) => inNodeRealm((await handlers[cmd]!(payload)) as ArrayBuffer);
  const hostCommands = Object.fromEntries(
    Object.entries<BridgeHandler>({
      ...handlers,
      'plugin:fs|read_file': inNodeRealmFrom('plugin:fs|read_file'),
      read_book_range: inNodeRealmFrom('read_book_range'),
    }).map(([cmd, handler]) => [
      cmd,
      (payload: unknown, options?: InvokeOptions) => {
        hostCalls.push({ cmd, payload });
        return handler(payload, options);
      },
    ]),
  );
  let token = await signIn(service, account);
  let client = createCloudSyncClient({ baseUrl: service.origin, token, userId: account.userId, fetchImpl: nodeRealmFetch });

  const device: Device = {
    name,
    get token() {
      return token;
    },
    native: nativeHost,
    hostCalls,
    run<T>(work: (client: CloudSyncClient) => Promise<T>): Promise<T> {
      const mine = turn.then(async () => {
        globalThis.indexedDB = factory;
        if (!nativeHost) return work(client);
        installFakeBridge(hostCommands);
        try {
          return await work(client);
        } finally {
          uninstallFakeBridge();
        }
      });
      turn = mine.catch(() => undefined);
      return mine;
    },
    close: async () => nativeHost?.uninstall(),
    renew(options = {}) {
      token = options.token ?? token;
      client = createCloudSyncClient({ baseUrl: service.origin, token, userId: account.userId, fetchImpl: nodeRealmFetch, ...options });
    },
  };
  await device.run(() => bindLibrary(account.userId));
  return device;
}

export interface SyncWorld {
  service: AccountService;
  account: Account;
  /** In the order of the names asked for. */
  devices: Device[];
}

/**
 * The hooks of a file (or block) of sync tests: one service for all its tests
 * and, for each test, the service reset, a new account and the named devices
 * on it (those in `native` inside the host), handed to `take` before the test
 * and closed after it. `beforeAccount` runs just after the reset and
 * `afterDevices` once the devices are signed in.
 */
export function withSyncDevices(
  names: readonly string[],
  take: (world: SyncWorld) => void,
  options: {
    native?: readonly string[];
    beforeAccount?: (service: AccountService) => Promise<unknown>;
    afterDevices?: (service: AccountService) => Promise<unknown>;
  } = {},
): void {
  let service: AccountService;
  let devices: Device[] = [];
  beforeAll(async () => {
    service = await startAccountService();
  });
  afterAll(() => service.close());
  beforeEach(async () => {
    await service.control('POST', '/__test/reset');
    await options.beforeAccount?.(service);
    const account = await createAccount(service);
    devices = [];
    for (const name of names) devices.push(await createDevice(service, account, name, { native: options.native?.includes(name) }));
    take({ service, account, devices });
    await options.afterDevices?.(service);
  });
  afterEach(async () => {
    for (const device of devices) await device.close();
  });
}
