// A stand-in for the host's IPC bridge in Vitest: `local_storage` goes to the
// real native store through its harness, the file plugin's commands to a
// temporary application data directory.
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { StoreCli } from './storeCli';

export const storeCliPath: string | undefined = process.env.TERVALON_STORE_CLI || undefined;

export interface IpcCall {
  cmd: string;
  action?: string;
  args?: Record<string, unknown>;
}

interface InvokeOptions {
  headers?: Record<string, string>;
}

type Invoke = (cmd: string, payload?: unknown, options?: InvokeOptions) => Promise<unknown>;

export interface FakeHost {
  readonly dataDir: string;
  readonly calls: IpcCall[];
  readonly cli: StoreCli | undefined;
  /** Wraps a command before it runs, to delay or fail it. */
  intercept: ((cmd: string, payload: unknown, run: () => Promise<unknown>) => Promise<unknown>) | undefined;
  /** Relative paths of the files under books/. */
  bookFiles(): string[];
  readBytes(path: string): number[];
  uninstall(): Promise<void>;
}

type FsArgs = { path: string; options?: { baseDir?: number; recursive?: boolean } };

function toBuffer(payload: unknown): Buffer {
  if (ArrayBuffer.isView(payload)) return Buffer.from(payload.buffer, payload.byteOffset, payload.byteLength);
  if (Object.prototype.toString.call(payload) === '[object ArrayBuffer]') return Buffer.from(payload as ArrayBuffer);
  throw new Error('write_file needs raw bytes');
}

/** Without the harness (`withStore` false) only the file commands answer. */
export function installFakeHost({ withStore = true } = {}): FakeHost {
  if (withStore && !storeCliPath) throw new Error('TERVALON_STORE_CLI is not set');
  const dataDir = mkdtempSync(join(tmpdir(), 'tervalon-store-'));
  const cli = withStore && storeCliPath ? new StoreCli(storeCliPath, join(dataDir, 'tervalon.sqlite')) : undefined;
  const calls: IpcCall[] = [];
  const inDataDir = (path: string) => join(dataDir, path);

  const commands: Record<string, (payload: unknown, options?: InvokeOptions) => Promise<unknown>> = {
    local_storage: (payload) => {
      const { action, args } = payload as { action: string; args: unknown };
      if (!cli) throw 'Command local_storage not found';
      return cli.request(action, args);
    },
    'plugin:fs|mkdir': async (payload) => {
      const { path, options } = payload as FsArgs;
      mkdirSync(inDataDir(path), { recursive: options?.recursive ?? false });
    },
    'plugin:fs|write_file': async (payload, options) => {
      const path = options?.headers?.['Tervalon-Path'] ?? '';
      writeFileSync(inDataDir(path), toBuffer(payload));
    },
    'plugin:fs|read_file': async (payload) => {
      // A copy made in the page's realm, as the bridge's fetch would hand it over.
      return new Uint8Array(readFileSync(inDataDir((payload as FsArgs).path))).buffer;
    },
    'plugin:fs|remove': async (payload) => {
      rmSync(inDataDir((payload as FsArgs).path));
    },
  };

  const host: FakeHost = {
    dataDir,
    calls,
    cli,
    intercept: undefined,
    bookFiles() {
      try {
        return readdirSync(join(dataDir, 'books'))
          .map((name) => `books/${name}`)
          .sort();
      } catch {
        return [];
      }
    },
    readBytes(path) {
      return Array.from(readFileSync(inDataDir(path)));
    },
    async uninstall() {
      delete (window as unknown as { __TERVALON_IPC__?: unknown }).__TERVALON_IPC__;
      await cli?.close();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };

  const invoke: Invoke = async (cmd, payload, options) => {
    if (cmd === 'local_storage') {
      const { action, args } = payload as { action: string; args: Record<string, unknown> };
      calls.push({ cmd, action, args });
    } else {
      calls.push({ cmd });
    }
    const command = commands[cmd];
    // The host rejects with a text, as the real bridge hands on the command's error value.
    const run = async () => {
      if (!command) throw `Command ${cmd} not found`;
      try {
        return await command(payload, options);
      } catch (error) {
        throw typeof error === 'string' ? error : error instanceof Error ? error.message : String(error);
      }
    };
    return host.intercept ? host.intercept(cmd, payload, run) : run();
  };
  (window as unknown as { __TERVALON_IPC__: { invoke: Invoke } }).__TERVALON_IPC__ = { invoke };
  return host;
}
