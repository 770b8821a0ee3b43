// The host's work for a page that no longer takes its book bytes, in the real
// host: 60 reads of 64 MiB through the page's road and 60 of 4 MiB straight to
// the host are asked for, and once they flow
//   - the web process is stopped (SIGSTOP), as a page that takes no answer:
//     the host's processor time over the next 10 s (goal: none to speak of);
//   - then it is let go again and killed: the host's processor time in each
//     half second after the kill (goal: back to idle within 2 s; the new
//     page's start, which the host serves, counts in it), and how long the
//     new page's first small book read takes (goal: within a second).
// The half seconds after the kill hold both the host ending the dead page's
// reads and its serving the new page's start (its files, its first calls):
// each run also says when the host first fell under 5% of a core and when the
// new page showed its library. `none` as the second argument is the control:
// the same steps with no read asked for, so only the new page's start is left.
//
//   node pageEnds.mjs [REPEATS] [none]
import { closeSync, ftruncateSync, mkdirSync, openSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { preparedBundle } from '../../e2e/prepared.mjs';
import { startHost, until } from '../../e2e/host/harness.mjs';
import { hostWebProcesses } from '../../e2e/fixtures/process-memory.mjs';
import { killWebProcess } from '../../e2e/host/webProcessKill.mjs';

const repeats = Number(process.argv[2] ?? 3);
const withReads = process.argv[3] !== 'none';
const MiB = 1024 * 1024;
const book = 'books/00000000-0000-4000-8000-0000000063b2.bin';
const tick = 100; // clock ticks of /proc/PID/stat per second on Linux
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** The process's processor time so far, in seconds. */
function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / tick;
}

const storeScript = preparedBundle('hostStore');
const runs = [];
for (let run = 1; run <= repeats; run += 1) {
  const host = await startHost({ attached: true });
  const ask = (script) => host.execute(script).catch(() => null);
  try {
    await host.waitForPage();
    await until('the library', () => ask("return document.querySelector('.app-library') !== null;"));
    mkdirSync(path.join(host.appData, 'books'), { recursive: true });
    const fd = openSync(path.join(host.appData, book), 'w');
    ftruncateSync(fd, 192 * MiB);
    closeSync(fd);
    await host.execute(storeScript);
    if (withReads) await host.execute(
      `const [path, MiB] = arguments;
       window.benchReads = [
         ...Array.from({ length: 60 }, (_, i) => window.tervalonStore.readBookRange(path, (i % 3) * 64 * MiB, 64 * MiB)),
         ...Array.from({ length: 60 }, (_, i) => window.__TERVALON_IPC__.invoke('read_book_range', { path, offset: (i % 40) * 4 * MiB, length: 4 * MiB })),
       ].map((read) => read.catch(() => null));`,
      [book, MiB],
    );
    const hostPid = host.processId();
    await sleep(3000);
    const [page] = hostWebProcesses();
    process.kill(page, 'SIGSTOP');
    await sleep(2000);
    const stoppedFrom = cpuSeconds(hostPid);
    const seconds = [];
    for (let i = 0, last = stoppedFrom; i < 10; i += 1) {
      await sleep(1000);
      const now = cpuSeconds(hostPid);
      seconds.push(now - last);
      last = now;
    }
    const stopped = (cpuSeconds(hostPid) - stoppedFrom) / 10;
    process.kill(page, 'SIGCONT');
    await sleep(1000);

    const killedAt = Date.now();
    let last = cpuSeconds(hostPid);
    const halves = [];
    const sampling = (async () => {
      for (let i = 0; i < 10; i += 1) {
        await sleep(killedAt + (i + 1) * 500 - Date.now());
        const now = cpuSeconds(hostPid);
        halves.push((now - last) / 0.5);
        last = now;
      }
    })();
    await killWebProcess(host);
    await until('the library again', () => ask("return document.querySelector('.app-library') !== null;"), 60_000);
    const libraryAt = (Date.now() - killedAt) / 1000;
    const read = await host.executeAsync(
      `const [path, done] = arguments;
       const started = performance.now();
       window.__TERVALON_IPC__.invoke('read_book_range', { path, offset: 0, length: 65536 })
         .then((bytes) => done({ length: bytes.byteLength, ms: performance.now() - started }), (error) => done({ error: String(error) }));`,
      [book],
    );
    await sampling;
    const idleFrom = halves.findIndex((_, i) => halves.slice(i).every((share) => share < 0.05));
    const firstIdle = halves.findIndex((share) => share < 0.05);
    runs.push({ stopped, idleAfter: idleFrom < 0 ? Infinity : idleFrom * 0.5, firstRead: read.ms ?? Infinity });
    console.log(
      `run ${run}: page stopped: host ${(stopped * 100).toFixed(1)}% of a core over 10 s ` +
        `(each second: ${seconds.map((share) => `${(share * 100).toFixed(0)}%`).join(' ')}); after the kill, the host's share of a core ` +
        `in each half second: ${halves.map((share) => `${(share * 100).toFixed(0)}%`).join(' ')}; under 5% for good from ` +
        `${idleFrom < 0 ? 'never (within 5 s)' : `${(idleFrom * 0.5).toFixed(1)} s`}, first under 5% ` +
        `${firstIdle < 0 ? 'never' : `from ${(firstIdle * 0.5).toFixed(1)} s`}; the new page's library shown at ${libraryAt.toFixed(1)} s; the new page's first read ` +
        `${read.ms === undefined ? JSON.stringify(read) : `${read.ms.toFixed(0)} ms`}`,
    );
  } finally {
    await host.stop();
  }
}
console.log(
  `${withReads ? '' : 'control, no read asked for: '}median of ${runs.length}: page stopped ${(median(runs.map((r) => r.stopped)) * 100).toFixed(1)}% of a core; ` +
    `idle ${median(runs.map((r) => r.idleAfter))} s after the kill (goal 2 s); first read ${median(runs.map((r) => r.firstRead)).toFixed(0)} ms (goal 1,000 ms)`,
);
