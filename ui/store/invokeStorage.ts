import { invoke } from '../host/ipc';
import type { StorageAction } from './types';

/** One `local_storage` request; rejects with the store's error text unchanged. */
export function invokeStorage<T = unknown>(action: StorageAction, args: Record<string, unknown>): Promise<T> {
  return invoke<T>('local_storage', { action, args });
}
