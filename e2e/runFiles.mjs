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
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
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

function runFile(file) {
  return new Promise((resolve) => {
    const started = Date.now();
    const child = spawn(process.execPath, ['--test', '--test-reporter=tap', file], {
      cwd: here,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    running.add(child);
    const chunks = [];
    child.stdout.on('data', (chunk) => chunks.push(chunk));
    child.stderr.on('data', (chunk) => chunks.push(chunk));
    child.on('close', (code, signal) => {
      running.delete(child);
      resolve({ file, code: code ?? 1, signal, seconds: (Date.now() - started) / 1000, output: Buffer.concat(chunks).toString() });
    });
  });
}

const running = new Set();
for (const name of ['SIGINT', 'SIGTERM']) {
  process.on(name, () => {
    // Each file's own clean-up (hosts, displays, folders) runs on its signal.
    for (const child of running) child.kill(name);
    process.exitCode = 130;
  });
}

async function main() {
  const [jobsText, ...files] = process.argv.slice(2);
  const jobs = Math.max(1, Number.parseInt(jobsText, 10) || 1);
  const durations = { ...readDurations(kept), ...readDurations(lastRun) };
  const queue = longestFirst(files, durations);
  const results = [];
  const worker = async () => {
    for (let file = queue.shift(); file !== undefined; file = queue.shift()) {
      const result = await runFile(file);
      const counts = tapCounts(result.output);
      const verdict = result.code === 0 ? 'passed' : `FAILED (exit ${result.signal ?? result.code})`;
      process.stdout.write(`\n# ── ${file}: ${verdict} in ${result.seconds.toFixed(0)} s\n${result.output}`);
      results.push({ ...result, ...counts });
    }
  };
  const started = Date.now();
  await Promise.all(Array.from({ length: Math.min(jobs, files.length) }, worker));

  const measured = readDurations(lastRun);
  for (const result of results) measured[result.file] = Math.round(result.seconds);
  mkdirSync(path.dirname(lastRun), { recursive: true });
  writeFileSync(lastRun, `${JSON.stringify(measured, null, 2)}\n`);

  const total = (key) => results.reduce((sum, result) => sum + result[key], 0);
  const failed = results.filter((result) => result.code !== 0);
  process.stdout.write(
    `\n# files ${results.length}, tests passed ${total('pass')}, failed ${total('fail')}, skipped ${total('skipped')}` +
      ` in ${((Date.now() - started) / 1000).toFixed(0)} s with ${jobs} at once\n`,
  );
  for (const result of failed) process.stdout.write(`# failed: ${result.file}\n`);
  if (failed.length > 0 || results.length < files.length) process.exitCode = 1;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main();
