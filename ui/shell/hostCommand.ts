// The shell's host commands: one command in, one answer out, through the host bridge.
import { invoke } from '../host/ipc';

export function invokeHost<T = unknown>(cmd: string, payload?: Record<string, unknown>): Promise<T> {
  return invoke<T>(cmd, payload);
}
