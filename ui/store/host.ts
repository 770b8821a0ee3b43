// The store's view of the host's IPC bridge. `invoke` is a stand-in until
// the bridge module of ui/host lands; then this re-exports from there.
export { isNativeHost } from '../shell/platform';

export interface RawBodyOptions {
  headers: Record<string, string>;
}

interface IpcBridge {
  invoke(cmd: string, payload?: unknown, options?: RawBodyOptions): Promise<unknown>;
}

function bridge(): IpcBridge | undefined {
  if (typeof window === 'undefined') return undefined;
  return (window as unknown as { __TERVALON_IPC__?: IpcBridge }).__TERVALON_IPC__;
}

export function invoke<T = unknown>(cmd: string, payload?: unknown, options?: RawBodyOptions): Promise<T> {
  const ipc = bridge();
  if (!ipc) return Promise.reject(new Error(`${cmd} needs the host`));
  return ipc.invoke(cmd, payload, options) as Promise<T>;
}
