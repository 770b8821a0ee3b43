// The end-to-end machinery's own bounds: a host whose driver ignores SIGTERM
// is still stopped, within its bound, and says so; a host's exit status
// reaches the test though its driver killed the wrapper that started it; and
// a test file that waits for ever is ended past its bound with everything it
// started, a line saying which test it was in, while the run goes on with the
// other files.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { runFiles } from '../runFiles.mjs';
import { startHost } from './harness.mjs';

const fixtures = fileURLToPath(new URL('../fixtures/runner/', import.meta.url));
const work = mkdtempSync(path.join(os.tmpdir(), 'tervalon-harness-'));
after(() => rmSync(work, { recursive: true, force: true }));

/** Whether the process `pid` has ended (a zombie awaiting its parent counts as ended). */
function gone(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.startsWith('Z') ?? true;
  } catch {
    return true;
  }
}

/** Waits up to `ms` for `pid` to end. */
async function endsWithin(pid, ms) {
  const deadline = Date.now() + ms;
  while (!gone(pid) && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 50));
  return gone(pid);
}

test('stop() ends a host whose driver ignores SIGTERM, within its bound, and says so', async (t) => {
  const driverIdFile = path.join(work, 'driver-id');
  const host = await startHost({
    driver: path.join(fixtures, 'stubborn-driver.mjs'),
    // No host runs: the stand-in driver writes its exit status when the session ends.
    env: { TERVALON_HOST_BINARY: process.execPath, STUBBORN_DRIVER_ID_FILE: driverIdFile },
    stopGraceMs: 1000,
  });
  const driver = Number(readFileSync(driverIdFile, 'utf8'));
  const said = [];
  const write = process.stderr.write.bind(process.stderr);
  t.mock.method(process.stderr, 'write', (text, ...rest) => (said.push(String(text)), write(text, ...rest)));

  const started = Date.now();
  await host.stop();
  const seconds = (Date.now() - started) / 1000;
  // 1 s of grace after SIGTERM, at most 5 s after SIGKILL, and the display's end.
  assert.ok(seconds < 20, `stop() took ${seconds} s`);
  assert.equal(await endsWithin(driver, 5000), true, 'the driver was ended');
  assert.match(said.join(''), new RegExp(`WebKitWebDriver \\(pid ${driver}\\) did not end within 1 s of SIGTERM: killing it`));
});

test('a host that quits a moment after its driver killed its wrapper at the session\'s end still gives its exit status', async () => {
  const closeFile = path.join(work, 'close');
  const host = await startHost({
    driver: path.join(fixtures, 'hasty-driver.mjs'),
    env: { TERVALON_HOST_BINARY: path.join(fixtures, 'slow-quitting-host.mjs'), HASTY_CLOSE_FILE: closeFile },
  });
  try {
    await host.request('DELETE', host.sessionRoute);
    assert.equal(await host.exitStatus(10_000), 7);
  } finally {
    await host.stop();
  }
});

test('a file past its bound is ended with all it started, saying which test it was in, and the run goes on', async () => {
  const childIdFile = path.join(work, 'child-id');
  const written = [];
  const started = Date.now();
  const results = await runFiles([path.join(fixtures, 'hangs.mjs'), path.join(fixtures, 'passes.mjs')], {
    jobs: 2,
    durations: {},
    write: (text) => written.push(text),
    env: { ...process.env, E2E_FILE_BOUND_S: '3', HANGING_CHILD_ID_FILE: childIdFile },
  });
  const seconds = (Date.now() - started) / 1000;
  // The bound, the grace between SIGTERM and SIGKILL, and the file's start on a busy machine.
  assert.ok(seconds < 60, `the run took ${seconds} s`);

  const [hung, passed] = ['hangs.mjs', 'passes.mjs'].map((name) => results.find((result) => result.file.endsWith(name)));
  assert.equal(hung.ended, 'past its bound of 3 s, in test "the stuck part > waits for ever"');
  assert.equal(hung.fail, 1);
  assert.match(written.join(''), /hangs\.mjs: past its bound of 3 s, in test "the stuck part > waits for ever": ending its processes/);
  assert.match(written.join(''), /hangs\.mjs: FAILED \(past its bound of 3 s, in test "the stuck part > waits for ever"\)/);
  assert.equal(await endsWithin(Number(readFileSync(childIdFile, 'utf8')), 5000), true, 'the program that ignored SIGTERM was ended');
  assert.deepEqual([passed.code, passed.ended, passed.pass], [0, null, 1]);
});
