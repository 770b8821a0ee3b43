// The engine's code run in a child process of Node, bounded in memory and
// time: a page read without end fails its test instead of taking the test run
// with it.
import { spawnSync } from 'node:child_process';

/** What the child answered on a line of JSON, or what stopped it: `heapMiB` of heap and a minute. */
export function childAnswer<T>(script: string, args: string[], heapMiB: number): T | { status: number | null; signal: string | null; stderr: string } {
  const child = spawnSync(process.execPath, [`--max-old-space-size=${heapMiB}`, script, ...args], {
    encoding: 'utf8',
    timeout: 60_000,
    killSignal: 'SIGKILL',
  });
  const answer = /^\{.*\}$/m.exec(child.stdout)?.[0];
  return answer ? (JSON.parse(answer) as T) : { status: child.status, signal: child.signal, stderr: child.stderr.slice(-400) };
}
