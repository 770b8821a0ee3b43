// The shell's narrow view of the host's IPC bridge: one command in, one answer out.
// Stand-in until the host bridge module lands; then this re-exports from there.

interface IpcBridge {
  invoke(cmd: string, payload?: unknown): Promise<unknown>;
}

export function invokeHost<T = unknown>(cmd: string, payload?: Record<string, unknown>): Promise<T> {
  const bridge =
    typeof window === 'undefined' ? undefined : (window as unknown as { __TERVALON_IPC__?: IpcBridge }).__TERVALON_IPC__;
  if (!bridge) return Promise.reject(new Error(`${cmd} needs the host`));
  return bridge.invoke(cmd, payload) as Promise<T>;
}
