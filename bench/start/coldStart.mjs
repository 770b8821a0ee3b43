// The app's start against a bare WebKitGTK window (bare_window.c: one web
// view loading a trivial page from a custom scheme, set up as the host sets
// up its own), both started by WebKitWebDriver the same way, alternately:
//
// start: from the program's exec (its start time in /proc, to 10 ms) to the
//   first frame that shows the library (ours, an empty library) or the page
//   (bare), on the page's clock. The driver's script runs once the page has
//   loaded, so a screen shown before then counts from that moment, for both.
// memory: proportional memory (PSS) of the program and every process below
//   it (web, network, GPU processes) after 5 s idle.
//
// Each program keeps one profile for all its rounds, started once before
// they are counted, so that first-run work (creating the store, moving a
// browser library in) is left out. Medians of `rounds` (first argument,
// default 7) starts each.
//
// stages: when, from the exec, the web process started (the web view loading
//   its page), the page was requested (its time origin), its document had
//   arrived, its scripts had run (DOMContentLoaded, which waits for the module
//   scripts), and the first frame showed; ours also marks its first call to the
//   library store and the moment that call was answered.
//
//   bash bench/start/run.sh [ROUNDS]   (builds the bare window first)
import { readdirSync, readFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { hostBinary, startHost } from '../../e2e/host/harness.mjs';

const rounds = Number(process.argv[2] ?? 7);
const bareBinary = path.resolve(process.argv[3] ?? new URL('../../build/bench/bare-window', import.meta.url).pathname);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const clockTicks = 100;
const bootSeconds = Number(/^btime (\d+)$/m.exec(readFileSync('/proc/stat', 'utf8'))[1]);

function statFields(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  // The name in parentheses may hold blanks; fields count from after it (the state is field 3).
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
}

/** When `pid` started, in ms since the epoch (to 10 ms). */
function startedAt(pid) {
  return (bootSeconds + Number(statFields(pid)[19]) / clockTicks) * 1000;
}

/** `pid` and every process below it. */
function processTree(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const parent = statFields(entry)[1];
      children.set(parent, [...(children.get(parent) ?? []), entry]);
    } catch {
      // gone meanwhile
    }
  }
  const tree = [String(pid)];
  for (let at = 0; at < tree.length; at += 1) tree.push(...(children.get(tree[at]) ?? []));
  return tree;
}

/** Proportional memory of `pid` and every process below it, in MiB: in all and by process name. */
function treePss(pid) {
  const byName = {};
  let kib = 0;
  for (const entry of processTree(pid)) {
    try {
      const row = readFileSync(`/proc/${entry}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m);
      const name = readFileSync(`/proc/${entry}/comm`, 'utf8').trim();
      const own = Number(row?.[1] ?? 0);
      kib += own;
      byName[name] = (byName[name] ?? 0) + own / 1024;
    } catch {
      // gone meanwhile, or a bubblewrap helper not ours to read
    }
  }
  return { total: kib / 1024, byName };
}

/** Runs in the page: the time of the first frame in which `selector` shows, on the page's clock. */
function firstFrameWith(selector) {
  return new Promise((resolve) => {
    const look = () => {
      if (document.querySelector(selector)) resolve(performance.timeOrigin + performance.now());
      else requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
}

/** Runs in the page: the page's stages so far, in ms since the epoch. */
function pageStages() {
  const origin = performance.timeOrigin;
  const navigation = performance.getEntriesByType('navigation')[0];
  const marks = Object.fromEntries(performance.getEntriesByType('mark').filter((mark) => mark.name.startsWith('tervalon:')).map((mark) => [mark.name.slice(9), origin + mark.startTime]));
  // The page's own files, by when each had arrived: the main script and the style sheet.
  const files = Object.fromEntries(
    performance
      .getEntriesByType('resource')
      .filter((entry) => /\/assets\/index-[^/]*\.(js|css)$/.test(entry.name))
      .map((entry) => [`${entry.name.endsWith('.js') ? 'script' : 'styles'} in`, origin + entry.responseEnd]),
  );
  const painted = performance.getEntriesByName('first-contentful-paint')[0];
  return {
    requested: origin,
    'document in': origin + (navigation?.responseEnd ?? NaN),
    ...files,
    'scripts run': origin + (navigation?.domContentLoadedEventStart ?? NaN),
    // Nought while the load event has yet to come.
    loaded: origin + (navigation?.loadEventStart || NaN),
    ...marks,
    'first paint': origin + (painted?.startTime ?? NaN),
  };
}

// BENCH_START_BEFORE names another build of the app (a copy of an earlier
// build/app/tervalon, whose assets are compiled in), started in the same
// rounds: a change's before and after under the same load.
const earlierBinary = process.env.BENCH_START_BEFORE;
const programs = {
  ours: { binary: hostBinary, selector: '.app-library' },
  bare: { binary: bareBinary, selector: 'main.bare' },
  ...(earlierBinary ? { before: { binary: path.resolve(earlierBinary), selector: '.app-library' } } : {}),
};

async function startOnce(name, home) {
  const { binary, selector } = programs[name];
  const host = await startHost({ env: { TERVALON_HOST_BINARY: binary }, home });
  try {
    const shown = await host.executeAsync(`(${firstFrameWith})(arguments[0]).then(arguments[1]);`, [selector]);
    const pid = host.processId();
    const exec = startedAt(pid);
    const start = shown - exec;
    const page = await host.execute(`return (${pageStages})();`);
    const webProcess = processTree(pid).find((entry) => {
      try {
        return readFileSync(`/proc/${entry}/comm`, 'utf8').startsWith('WebKitWebProces');
      } catch {
        return false;
      }
    });
    const stages = {
      'web process': webProcess ? startedAt(webProcess) - exec : NaN,
      // WebDriver hands NaN back as null.
      ...Object.fromEntries(Object.entries(page).map(([stage, at]) => [stage, Number.isFinite(at) ? at - exec : NaN])),
      'first frame': start,
    };
    // Idle: nothing more is asked of the page.
    await sleep(5000);
    const { total, byName } = treePss(pid);
    return { start, pss: total, byName, stages };
  } finally {
    await host.stop();
  }
}

const homes = {};
const results = Object.fromEntries(Object.keys(programs).map((name) => [name, []]));
try {
  for (const name of Object.keys(programs)) {
    homes[name] = await mkdtemp(path.join(os.tmpdir(), `tervalon-start-${name}-`));
    await startOnce(name, homes[name]);
  }
  for (let round = 0; round < rounds; round += 1) {
    const names = Object.keys(programs);
    const order = round % 2 === 0 ? names : [...names].reverse();
    for (const name of order) {
      const result = await startOnce(name, homes[name]);
      results[name].push(result);
      const parts = Object.entries(result.byName)
        .map(([process, mib]) => `${process} ${mib.toFixed(1)}`)
        .join(', ');
      console.log(`${name} round ${round + 1}: start ${result.start.toFixed(0)} ms, PSS ${result.pss.toFixed(1)} MiB (${parts})`);
      const stages = Object.entries(result.stages).sort(([, a], [, b]) => a - b);
      console.log(`  stages: ${stages.map(([stage, at]) => `${stage} ${at.toFixed(0)}`).join(', ')}`);
    }
  }
} finally {
  for (const home of Object.values(homes)) await rm(home, { recursive: true, force: true });
}

const summary = (name, field) => median(results[name].map((result) => result[field]));
const start = { ours: summary('ours', 'start'), bare: summary('bare', 'start') };
const pss = { ours: summary('ours', 'pss'), bare: summary('bare', 'pss') };
console.log(`start to first frame (median of ${rounds}): ours ${start.ours.toFixed(0)} ms, bare ${start.bare.toFixed(0)} ms, ${(start.ours / start.bare).toFixed(2)}x`);
if (programs.before) {
  const before = summary('before', 'start');
  console.log(`the earlier build (median of ${rounds}): ${before.toFixed(0)} ms, ${(before / start.bare).toFixed(2)}x the bare window`);
}
for (const name of Object.keys(programs)) {
  // A round can miss a mark (a page that painted before it could note a stage):
  // the stage's median is of the rounds that have it.
  const stages = Object.keys(results[name][0]?.stages ?? {}).map((stage) => {
    const times = results[name].map((result) => result.stages[stage]).filter((at) => Number.isFinite(at));
    return `${stage} ${times.length > 0 ? median(times).toFixed(0) : '–'}`;
  });
  console.log(`stages from the exec, ms (median): ${name}: ${stages.join(', ')}`);
}
console.log(`PSS after 5 s idle (median): ours ${pss.ours.toFixed(1)} MiB, bare ${pss.bare.toFixed(1)} MiB, ${(pss.ours / pss.bare).toFixed(2)}x`);
