// The host's one web process ended from outside, as a crash or the kernel's
// out-of-memory killer would end it, and the driver attached again once the
// host has started another.
import assert from 'node:assert/strict';
import { hostWebProcesses } from '../fixtures/process-memory.mjs';
import { until } from './harness.mjs';

/** Kills the web process of an attached host and waits for the next one; gives the killed one. */
export async function killWebProcess(host) {
  const [ended, ...others] = hostWebProcesses();
  assert.ok(ended, 'the host has a web process below this test');
  assert.deepEqual(others, [], 'one web process');
  process.kill(ended, 'SIGKILL');
  await until('a new web process', () => hostWebProcesses().some((pid) => pid !== ended), 60_000);
  // The driver ends its session with the page's process; the window is still there.
  await host.reattach();
  return ended;
}
