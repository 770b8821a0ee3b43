// The host's web process ended again and again, each time as soon as a new
// one shows (a page that brings its process down at once, memory that stays
// short, a kill during the process's start): the host lives on, loads the app
// again a bounded number of times, then shows a plain message with a button
// that tries again. What the store acknowledged is all there afterwards.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { hostWebProcesses } from '../fixtures/process-memory.mjs';
import { startHost, until } from './harness.mjs';
import { pointerControl } from './pointer.mjs';

const kept = { id: '00000000-0000-4000-8000-0000000052a1', title: 'Saved before the page kept ending' };
// The restarts the host makes within a minute before it waits for the reader.
const restarts = 3;

let host;
let pointer;

/** The page's answer, or null while there is no page to answer yet. */
const ask = (script) => host.execute(script).catch(() => null);

before(async () => {
  pointer = pointerControl();
  host = await startHost({ attached: true, env: pointer.env });
  await host.waitForPage();
  await until('the library', () => host.execute("return document.querySelector('.app-library') !== null;"));
  const put = await host.invoke('local_storage', { action: 'put', args: { table: 'books', values: [kept] } });
  assert.deepEqual(put, { ok: true, value: null });
});

after(async () => {
  await host?.stop();
  pointer?.remove();
});

/** Kills every web process of the host as soon as it shows, until the window shows `label` instead; gives the kills. */
async function killUntilButtonShows(label) {
  const ended = [];
  for (;;) {
    const next = await until(
      'a new web process, or the message in its place',
      async () => {
        const pid = hostWebProcesses().find((found) => !ended.includes(found));
        if (pid) return { pid };
        host.processId(); // fails once the host has ended
        return (await pointer.play(`shows ${label}`, 10_000)).shows ? { shown: true } : null;
      },
      60_000,
    );
    if (next.shown) return ended;
    process.kill(next.pid, 'SIGKILL');
    ended.push(next.pid);
    assert.ok(ended.length <= restarts + 1, `the host keeps starting web processes: ${ended.length} ended`);
  }
}

test('a web process that keeps ending leaves the host running, restarted a bounded number of times, then a message with a way back', async () => {
  const ended = await killUntilButtonShows('Try again');
  assert.equal(ended.length, restarts + 1, 'the first end and each restart');
  process.kill(host.processId(), 0);
  assert.deepEqual(hostWebProcesses().filter((pid) => !ended.includes(pid)), [], 'no web process while the message shows');

  assert.deepEqual(await pointer.play('press Try again'), { pressed: true });
  await until('a new web process', () => hostWebProcesses().some((pid) => !ended.includes(pid)), 60_000);
  await host.reattach();
  await until('the library again', () => ask("return document.querySelector('.app-library') !== null;"), 60_000);
  const stored = await host.invoke('local_storage', { action: 'get', args: { table: 'books', id: kept.id } });
  assert.deepEqual(stored, { ok: true, value: kept });
});
