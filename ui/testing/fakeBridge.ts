// The host's IPC bridge as the interface tests see it: put on `window` under the
// bridge's own property, so `isNativeHost` holds and every `invoke` reaches
// the test's handlers.
import { ipcBridgeProperty, type InvokeOptions, type IpcBridge } from '../host/ipc';

/** Answers one command; may return a promise. A throw or rejection rejects the call. */
export type BridgeHandler = (payload: unknown, options?: InvokeOptions) => unknown;

export interface BridgeCall {
  readonly cmd: string;
  readonly payload: unknown;
  readonly options?: InvokeOptions;
}

export interface FakeBridge {
  /** The answering commands, by name; a test may add, replace or wrap them at any time. */
  readonly handlers: Record<string, BridgeHandler>;
  /** Every call in the order made, answered or not. Empty it with `calls.length = 0`. */
  readonly calls: BridgeCall[];
  /** The names of the calls made, in order. */
  commands(): string[];
  /** Delivers a host event to the page's listeners of `channel`. */
  emit(channel: string, payload: unknown): void;
  /** Takes the bridge off `window` again. */
  uninstall(): void;
}

// As the host hands on a command's error value: an Error arrives as its text,
// any other value unchanged.
function hostError(error: unknown): unknown {
  return error instanceof Error ? error.message : error;
}

/**
 * Installs a fresh bridge in place of any earlier one. A command without a
 * handler rejects with "Command <name> not found", as the host answers it.
 */
export function installFakeBridge(handlers: Record<string, BridgeHandler> = {}): FakeBridge {
  const calls: BridgeCall[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();

  const bridge: IpcBridge = {
    async invoke(cmd, payload, options) {
      calls.push(options === undefined ? { cmd, payload } : { cmd, payload, options });
      const handler = fake.handlers[cmd];
      if (!handler) throw `Command ${cmd} not found`;
      try {
        return await handler(payload, options);
      } catch (error) {
        throw hostError(error);
      }
    },
    listen(channel, handler) {
      const channelListeners = listeners.get(channel) ?? new Set();
      listeners.set(channel, channelListeners);
      const entry = (payload: unknown) => handler(payload);
      channelListeners.add(entry);
      return () => {
        channelListeners.delete(entry);
      };
    },
  };

  const fake: FakeBridge = {
    handlers: { ...handlers },
    calls,
    commands: () => calls.map((call) => call.cmd),
    emit(channel, payload) {
      for (const listener of [...(listeners.get(channel) ?? [])]) listener(payload);
    },
    uninstall: uninstallFakeBridge,
  };

  Object.defineProperty(window, ipcBridgeProperty, { value: bridge, configurable: true, writable: false });
  return fake;
}

/** Removes whatever bridge a test left on `window`; does nothing when there is none. */
export function uninstallFakeBridge(): void {
  delete (window as unknown as Record<string, unknown>)[ipcBridgeProperty];
}
