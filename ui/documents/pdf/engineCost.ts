// What the host reads of its own web processes: their processor time and
// memory, and each worker thread's processor time by the thread's id. Where
// nothing measures them (a browser), there is no reading.
import { invoke } from '../../host/ipc';
import { isNativeHost } from '../../host/platform';

export interface EngineCost {
  processorMs: number;
  /** Of that, the threads of the page's workers, the engine's among them. */
  workerProcessorMs: number;
  /** Each of those threads' own, by its thread id; every worker runs on a thread of its own. */
  workerThreads?: Readonly<Record<string, number>>;
  residentBytes: number;
}

/** The cost so far; null where nothing measures it. */
export type ReadEngineCost = () => Promise<EngineCost | null>;

export const readEngineCost: ReadEngineCost = () =>
  isNativeHost() ? invoke<EngineCost>('web_process_cost').catch(() => null) : Promise.resolve(null);
