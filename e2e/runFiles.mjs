// Runs end-to-end files side by side, the longest first, so that the run does
// not end with one slow file on an otherwise idle machine. Each file is its
// own `node --test` process; its output is printed whole when it ends, under
// a line naming the file and its time.
//
//   node runFiles.mjs JOBS FILE...
//
// How long a file takes comes from the last run on this machine
// (build/e2e/durations.json), else from e2e/durations.json, kept in the
// repository for fresh clones; a file neither knows goes first.
//
// A file that waits for ever must not hold the run: each has a bound, ten
// times its last known time and at least 20 minutes (E2E_FILE_BOUND_S sets
// one for every file). Past it, the file's process group (its hosts,
// displays and drivers included) is ended, a line says which test it was in,
// and the run goes on with the file counted as failed.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const lastRun = path.join(here, '..', 'build', 'e2e', 'durations.json');
const kept = path.join(here, 'durations.json');

function readDurations(file) {
  try {
    return JSON.parse(readFileSync(file, 'utf8'));
  } catch {
    return {};
  }
}

/** The files, longest first; files without a known time before all others. */
export function longestFirst(files, durations) {
  const known = (file) => (typeof durations[file] === 'number' ? durations[file] : Infinity);
  return [...files].sort((a, b) => known(b) - known(a) || a.localeCompare(b));
}

/** Pass and fail counts from a file's TAP summary. */
export function tapCounts(output) {
  const count = (name) => Number(output.match(new RegExp(`^# ${name} (\\d+)$`, 'm'))?.[1] ?? 0);
  return { pass: count('pass'), fail: count('fail'), skipped: count('skipped') };
}

/** Seconds a file may run: ten times its last known time, at least 20 minutes; `E2E_FILE_BOUND_S` for every file. */
export function fileBoundSeconds(file, durations, env = process.env) {
  const chosen = Number(env.E2E_FILE_BOUND_S);
  if (chosen > 0) return chosen;
  const known = typeof durations[file] === 'number' ? durations[file] : 0;
  return Math.max(20 * 60, 10 * known);
}

/**
 * What a file was doing, from its progress lines (progressReporter.mjs): the
 * test started and not ended, with the tests it sits in, or where it stood
 * between tests.
 */
export function whatItWasDoing(progress, file) {
  const open = [];
  let lastEnded = null;
  for (const line of progress.split('\n')) {
    if (!line.trim()) continue;
    let event;
    try {
      event = JSON.parse(line);
    } catch {
      continue; // a line cut off as the file was ended
    }
    // Under --test the file itself is a test around its own.
    if (event.name === file || path.isAbsolute(event.name ?? '')) continue;
    if (event.at === 'start') open.push(event);
    else {
      const at = open.findLastIndex((started) => started.name === event.name && started.nesting === event.nesting);
      if (at >= 0) open.splice(at, 1);
      lastEnded = event.name;
    }
  }
  if (open.length > 0) return `in test "${open.map((started) => started.name).join(' > ')}"`;
  if (lastEnded !== null) return `after test "${lastEnded}" (in a hook, or between tests)`;
  return 'before its first test (loading, or in a hook)';
}

const signalGroup = (child, signal) => {
  try {
    process.kill(-child.pid, signal);
  } catch {
    // The group is gone.
  }
};

/**
 * Runs one file in a process group of its own; past `boundSeconds` the group
 * is sent SIGTERM, then SIGKILL a little later, and `write` and the result
 * say so.
 */
export function runFile(file, boundSeconds, progressFile, { env = process.env, write = (text) => process.stdout.write(text) } = {}) {
  // A run started from inside a test file must not report to that file's runner.
  const { NODE_TEST_CONTEXT: _inner, ...fileEnv } = env;
  return new Promise((resolve) => {
    const started = Date.now();
    writeFileSync(progressFile, '');
    const child = spawn(
      process.execPath,
      [
        '--test',
        '--test-reporter=tap',
        '--test-reporter-destination=stdout',
        `--test-reporter=${path.join(here, 'progressReporter.mjs')}`,
        `--test-reporter-destination=${progressFile}`,
        file,
      ],
      { cwd: here, env: fileEnv, stdio: ['ignore', 'pipe', 'pipe'], detached: true },
    );
    running.add(child);
    const chunks = [];
    child.stdout.on('data', (chunk) => chunks.push(chunk));
    child.stderr.on('data', (chunk) => chunks.push(chunk));
    let ended = null;
    let kill;
    const bound = setTimeout(() => {
      const doing = whatItWasDoing(readFileSync(progressFile, 'utf8'), file);
      ended = `past its bound of ${boundSeconds} s, ${doing}`;
      write(`\n# ── ${file}: ${ended}: ending its processes\n`);
      signalGroup(child, 'SIGTERM');
      kill = setTimeout(() => signalGroup(child, 'SIGKILL'), Math.min(10, boundSeconds) * 1000);
    }, boundSeconds * 1000);
    let done = false;
    const finish = (code, signal) => {
      if (done) return;
      done = true;
      clearTimeout(bound);
      clearTimeout(kill);
      running.delete(child);
      // Whatever of the group is left (a program that ignored SIGTERM) goes with it.
      if (ended) signalGroup(child, 'SIGKILL');
      resolve({ file, code: code ?? 1, signal, ended, seconds: (Date.now() - started) / 1000, output: Buffer.concat(chunks).toString() });
    };
    child.on('close', finish);
    // A program outside the group may hold the file's output open: its end does not wait on it for long.
    child.on('exit', (code, signal) => setTimeout(() => finish(code, signal), 10_000).unref());
  });
}

const running = new Set();

/**
 * Runs `files`, `jobs` at once, the longest first, in the environment `env`;
 * `write` gets each file's output as it ends. Resolves with each file's
 * result and TAP counts.
 */
export async function runFiles(files, { jobs, durations, write = (text) => process.stdout.write(text), env = process.env }) {
  const queue = longestFirst(files, durations);
  const results = [];
  const progressFolder = mkdtempSync(path.join(os.tmpdir(), 'tervalon-e2e-progress-'));
  let count = 0;
  const worker = async () => {
    for (let file = queue.shift(); file !== undefined; file = queue.shift()) {
      count += 1;
      const result = await runFile(file, fileBoundSeconds(file, durations, env), path.join(progressFolder, `${count}.jsonl`), { env, write });
      const counts = tapCounts(result.output);
      // The test it was ended in never reported: it counts as failed.
      if (result.ended) counts.fail += 1;
      const verdict = result.code === 0 && !result.ended ? 'passed' : `FAILED (${result.ended ?? `exit ${result.signal ?? result.code}`})`;
      write(`\n# ── ${file}: ${verdict} in ${result.seconds.toFixed(0)} s\n${result.output}`);
      results.push({ ...result, ...counts });
    }
  };
  try {
    await Promise.all(Array.from({ length: Math.min(jobs, files.length) }, worker));
  } finally {
    rmSync(progressFolder, { recursive: true, force: true });
  }
  return results;
}

async function main() {
  for (const name of ['SIGINT', 'SIGTERM']) {
    process.on(name, () => {
      // Each file's own clean-up (hosts, displays, folders) runs on its signal.
      for (const child of running) signalGroup(child, name);
      process.exitCode = 130;
    });
  }
  const [jobsText, ...files] = process.argv.slice(2);
  const jobs = Math.max(1, Number.parseInt(jobsText, 10) || 1);
  const durations = { ...readDurations(kept), ...readDurations(lastRun) };
  const started = Date.now();
  const results = await runFiles(files, { jobs, durations });

  // A file ended at its bound took no time of its own: its bound would grow with it.
  const measured = readDurations(lastRun);
  for (const result of results) if (!result.ended) measured[result.file] = Math.round(result.seconds);
  mkdirSync(path.dirname(lastRun), { recursive: true });
  writeFileSync(lastRun, `${JSON.stringify(measured, null, 2)}\n`);

  const total = (key) => results.reduce((sum, result) => sum + result[key], 0);
  const failed = results.filter((result) => result.code !== 0 || result.ended);
  process.stdout.write(
    `\n# files ${results.length}, tests passed ${total('pass')}, failed ${total('fail')}, skipped ${total('skipped')}` +
      ` in ${((Date.now() - started) / 1000).toFixed(0)} s with ${jobs} at once\n`,
  );
  for (const result of failed) process.stdout.write(`# failed: ${result.file}${result.ended ? ` (${result.ended})` : ''}\n`);
  if (failed.length > 0 || results.length < files.length) process.exitCode = 1;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main();
