// Times the import of a book package, in Chromium on the browser build and in
// the real host under Xvfb, from the pick of the file until the restored
// book's map has been drawn, and where that time goes.
//
//   shown:    the pick of the file (Chromium: the file input's change; the
//             host: the open dialog answered) until the notice "restored"
//             (the package read, parsed and checked, the document's checks
//             and cover, the store's commit, the book handed to the workspace);
//   drawn:    until the map canvas stops changing (no change under it for
//             `quiet` ms; the time is that of its last change);
//   longest:  the longest stretch in which the page ran no timer of its own
//             (a timer every 10 ms, less its period): how long it froze;
//   processor: the processor time of the page's main thread and of all of
//             the engine's processes from the pick until the map was drawn
//             (plus the quiet time's idle ticks), less stretched by other work;
//   opened again: the book opened from its card in the library, until its
//             map stops changing.
//
// Then, in the same page, each step on its own on the same package: the
// package's parse and checks (importBookPackage), the store's commit of the
// book and its cards (commitNewBook) and the map's layout (visibleNodes and
// layoutTree, as the canvas runs them). What "drawn" holds beyond these is
// React Flow drawing and measuring the cards near the view.
//
//   node importPackage.mjs [--rounds N] [--engine chromium|host] [CASE...]
//
// A case is a shape and a size: "cards:N" (the map benchmark's map of N cards:
// five topics and every further card under one of the first thirty; a third
// of them excerpts with a quote, some with a note, tags or a colour),
// "cards:N:P" (the same with its first P cards picture excerpts of 50 kB),
// "chain:N" (N cards, each the child of the one before), "title:N",
// "note:N", "quote:N" (a main root and one card whose title, note or quote
// holds N characters), "tags:N" (cards with N tags in all, 100 on each),
// "pictures:N" (N cards, each a picture excerpt of 50 kB). Without cases:
// 20 cards (the baseline), 2,000, 5,000, and the map's bound of 20,000 cards
// with 60 pictures. The host needs the end-to-end build (make test-app-build
// e2e-prepare) for its open dialog.
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createHash } from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { largeMap } from '../../e2e/browser/canvas-sample.mjs';
import { launchChromium, runPageScript, serviceWorkerReady, within } from '../../e2e/browser/chromium.mjs';
import { serveFolder } from '../../e2e/browser/static-server.mjs';
import { bundleUiModules } from '../../e2e/browser/store-bundle.mjs';
import { makeFileChooser } from '../../e2e/host/file-chooser.mjs';
import { startHost, until } from '../../e2e/host/harness.mjs';

const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
// A small PDF of a Debian package (see .ci/debian-packages): the document
// costs the same in every case.
const pdf = readFileSync('/usr/share/doc/texlive-doc/latex/base/ltnews18.pdf');
// The first import of a page loads the import's and pdf.js's own scripts: a
// package of another document is imported before the measured one.
const warmUpPdf = readFileSync('/usr/share/doc/texlive-doc/latex/base/ltnews11.pdf');
// A photograph of a Debian package: an exported package brings its cover,
// and the import then draws none; the pictures of picture excerpts.
const photo = readFileSync('/usr/share/doc/texlive-doc/generic/latex-notes-zh-cn/src/dscf4684.jpg');
const cover = `data:image/jpeg;base64,${photo.toString('base64')}`;
const quiet = 1000;

const args = process.argv.slice(2);
function option(name, fallback) {
  const at = args.indexOf(name);
  if (at < 0) return fallback;
  const [, value] = args.splice(at, 2);
  return value;
}
const rounds = Number(option('--rounds', 3));
const engine = option('--engine', null);

const defaultCases = ['cards:20', 'cards:2000', 'cards:5000', 'cards:20000:60'];

const bookId = '00000000-0000-4000-8000-00000000b000';
const cardId = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;

function card(n, parent, title, extra = {}) {
  return { id: cardId(n), bookId, parentId: parent === null ? null : cardId(parent), order: 0, title, createdAt: 1_700_000_000_000, updatedAt: 1_700_000_000_000, ...extra };
}

/** A picture of its own for each card: a comment segment after the JPEG's start makes it differ. */
function pictureOf(n) {
  const comment = Buffer.from(`card ${n}`);
  const bytes = Buffer.concat([photo.subarray(0, 2), Buffer.from([0xff, 0xfe, 0, comment.length + 2]), comment, photo.subarray(2)]);
  return `data:image/jpeg;base64,${bytes.toString('base64')}`;
}

function cardsOf(shape, size, pictures = 0) {
  // The map benchmark's cards: topics, PDF excerpts, notes, tags and colours.
  if (shape === 'cards') {
    const nodes = largeMap(size, bookId).nodes;
    nodes.slice(1, pictures + 1).forEach((node, n) => (node.image = pictureOf(n)));
    return nodes;
  }
  const root = card(0, null, 'Rivers and Their Towns');
  if (shape === 'chain') return [root, ...Array.from({ length: size - 1 }, (_, n) => card(n + 1, n, `Step ${n + 1}`))];
  const text = 'The river bends west below the mill. '.repeat(Math.ceil(size / 37)).slice(0, size);
  if (shape === 'tags') {
    // Cards of 100 tags each, the last with the rest.
    return [root, ...Array.from({ length: Math.ceil(size / 100) }, (_, n) => card(n + 1, 0, `Tagged ${n + 1}`, {
      tags: Array.from({ length: Math.min(100, size - n * 100) }, (_, t) => `tag-${n}-${t}`),
    }))];
  }
  if (shape === 'pictures') return [root, ...Array.from({ length: size }, (_, n) => card(n + 1, 0, `Figure ${n + 1}`, { image: pictureOf(n) }))];
  if (shape === 'title') return [root, card(1, 0, text)];
  if (shape === 'note') return [root, card(1, 0, 'A long note', { note: text })];
  if (shape === 'quote') return [root, card(1, 0, 'A long quote', { quote: text })];
  throw new Error(`unknown case shape ${shape}`);
}

function packageOf(nodes, document = pdf, title = 'Rivers and Their Towns') {
  const book = {
    title,
    filename: 'rivers.pdf',
    format: 'pdf',
    cover,
    sha256: createHash('sha256').update(document).digest('hex'),
    size: document.length,
    createdAt: 1_700_000_000_000,
    updatedAt: 1_700_000_000_000,
  };
  return Buffer.from(JSON.stringify({ format: 'tervalon-book', version: 1, book, documentBase64: document.toString('base64'), nodes }));
}


// Other work on the machine stretches every wall-clock figure, so the
// processor time the engine spent is counted too, from /proc: that of the
// page's own thread (what would freeze it on an idle machine) and that of all
// of the engine's processes (what a two-core machine has to fit in).
const ticksPerSecond = 100;

function statFields(path) {
  const text = readFileSync(path, 'utf8');
  // The command name, in parentheses, may hold spaces.
  return text.slice(text.lastIndexOf(')') + 2).split(' ');
}

const ticksOf = (fields) => Number(fields[11]) + Number(fields[12]);
// Chromium's renderer and WebKit's web process hold the page's main thread.
const isPageProcess = (pid) => /--type=renderer|WebKitWebProcess/.test(readFileSync(`/proc/${pid}/cmdline`, 'utf8'));

/** Processor time of this process's descendants, in ms: all together, and each page process's main thread. */
function engineTime() {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      parents.set(Number(name), Number(statFields(`/proc/${name}/stat`)[1]));
    } catch {
      // Ended meanwhile.
    }
  }
  const ours = new Set([process.pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (!ours.has(pid) && ours.has(parent)) {
        ours.add(pid);
        grew = true;
      }
    }
  }
  ours.delete(process.pid);
  let total = 0;
  const pages = new Map();
  for (const pid of ours) {
    try {
      total += ticksOf(statFields(`/proc/${pid}/stat`));
      if (isPageProcess(pid)) pages.set(pid, ticksOf(statFields(`/proc/${pid}/task/${pid}/stat`)));
    } catch {
      // Ended meanwhile.
    }
  }
  const ms = (ticks) => (ticks * 1000) / ticksPerSecond;
  return { total: ms(total), pages: new Map([...pages].map(([pid, ticks]) => [pid, ms(ticks)])) };
}

/** The processor time spent since `before`: all of the engine, and the busiest page's main thread. */
function timeSince(before) {
  const after = engineTime();
  let page = 0;
  for (const [pid, time] of after.pages) page = Math.max(page, time - (before.pages.get(pid) ?? 0));
  return { cpuTotal: after.total - before.total, cpuPage: page };
}

/**
 * Runs in the page before the file is picked: window.benchImport resolves
 * with the marks of one import, in ms since the epoch (the host's pick is
 * marked by the driver, on the same clock).
 */
function watchImport(quiet) {
  window.benchImport = new Promise((resolve) => {
    const marks = { longest: 0 };
    const period = 10;
    let beat = Date.now();
    const heart = setInterval(() => {
      const now = Date.now();
      marks.longest = Math.max(marks.longest, now - beat - period);
      beat = now;
    }, period);
    const input = document.querySelector('input[type=file]');
    input?.addEventListener(
      'change',
      () => {
        marks.start = Date.now();
        window.benchFile = input.files[0];
      },
      { capture: true, once: true },
    );
    let timer = 0;
    const finish = () => {
      observer.disconnect();
      clearInterval(heart);
      resolve(marks);
    };
    const onMap = (record) => {
      const element = record.target.nodeType === Node.ELEMENT_NODE ? record.target : record.target.parentElement;
      return !!element?.closest('.map-canvas-view');
    };
    const observer = new MutationObserver((records) => {
      const now = Date.now();
      const text = document.querySelector('.toast')?.textContent ?? '';
      if (marks.shown === undefined && (text.includes('restored') || text.startsWith('Import failed'))) {
        marks.shown = now;
        marks.notice = text;
        // A refused package draws nothing.
        if (!text.includes('restored')) {
          marks.drawn = now;
          finish();
          return;
        }
      }
      if (marks.shown === undefined || !records.some(onMap)) return;
      marks.drawn = now;
      clearTimeout(timer);
      timer = setTimeout(finish, quiet);
    });
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  });
}

/** Runs in the page: opens the book from its card, and resolves with the time until its map stopped changing. */
function timeReopen(quiet) {
  return new Promise((resolve) => {
    let last = 0;
    let timer = 0;
    const observer = new MutationObserver((records) => {
      if (!records.some((record) => (record.target.nodeType === Node.ELEMENT_NODE ? record.target : record.target.parentElement)?.closest('.map-canvas-view'))) return;
      last = performance.now();
      clearTimeout(timer);
      timer = setTimeout(() => {
        observer.disconnect();
        resolve(last - start);
      }, quiet);
    });
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    const start = performance.now();
    const card = [...document.querySelectorAll('.book-card')].find((one) => one.textContent.includes('Rivers and Their Towns'));
    card.querySelector('.book-open').click();
  });
}

/** Runs in the page (package modules bundled as window.tervalonPackageBench): each step on its own. */
async function timeSteps() {
  const { importBookPackage, commitNewBook, visibleNodes, layoutTree } = window.tervalonPackageBench;
  const bytes = await window.benchFile.arrayBuffer();
  let at = performance.now();
  const lap = () => {
    const now = performance.now();
    const took = now - at;
    at = now;
    return took;
  };
  const { book, nodes } = await importBookPackage(bytes);
  const parse = lap();
  await commitNewBook(book, nodes);
  const commit = lap();
  layoutTree(visibleNodes(nodes), { x: 0, y: 0 });
  const layout = lap();
  return { parse, commit, layout };
}

const goHome = `() => {
  document.querySelector('button[aria-label="Return home"]').click();
  return new Promise((resolve) => {
    const look = () => (document.querySelector('.app-library') ? resolve(true) : requestAnimationFrame(look));
    look();
  });
}`;

// The packages are picked as files, which the engine reads itself: a buffer
// handed to the driver would be made into a file by a script in the page,
// on the page's own thread and clock.
const work = mkdtempSync(join(tmpdir(), 'tervalon-package-bench-'));
const warmUpFile = join(work, 'warm-up.tervalon');
const packageFile = join(work, 'bench.tervalon');

/**
 * One import on a fresh library. `page` runs page-side code (`run(code, arg)`,
 * `script(code)`) and picks a file (`pick(file)`, resolving with the pick's
 * time in ms since the epoch, or null when the page marks it); `steps`: the
 * page holds the picked file, for the steps on their own (the host's page
 * gets no file object from its open dialog).
 */
async function importOnce(page, stepsScript) {
  const home = () => page.run(goHome);
  await page.run(`${watchImport}`, quiet);
  await page.pick(warmUpFile);
  if (!(await page.run('() => window.benchImport')).notice.includes('restored')) throw new Error('the warm-up import failed');
  await home();
  // The warm-up's notice must not count as the measured import's.
  await page.run(`() => new Promise((resolve) => {
    const look = () => (document.querySelector('.toast') ? setTimeout(look, 50) : resolve(true));
    look();
  })`);
  await page.run(`${watchImport}`, quiet);
  const before = engineTime();
  const picked = await page.pick(packageFile);
  const marks = await page.run('() => window.benchImport');
  // Counted until the map has stood still for the quiet time.
  const cpu = timeSince(before);
  const start = marks.start ?? picked;
  if (!marks.notice.includes('restored')) return { refused: marks.notice, shown: marks.shown - start, longest: marks.longest };
  await home();
  const reopened = await page.run(`${timeReopen}`, quiet);
  if (!page.steps) return { shown: marks.shown - start, drawn: marks.drawn - start, longest: marks.longest, ...cpu, reopened };
  await home();
  await page.script(stepsScript);
  const steps = await page.run(`${timeSteps}`);
  return { shown: marks.shown - start, drawn: marks.drawn - start, longest: marks.longest, ...cpu, reopened, ...steps };
}

// A page step (an import, a reopening) may take minutes on a busy machine, never this long.
const stepBoundMs = 20 * 60_000;
/** What a page step waits for, for its failure: the function's name, else the start of its source. */
const stepName = (code) => `the page's step ${/function\s+(\w+)/.exec(String(code))?.[1] ?? String(code).slice(0, 60)}`;

async function chromiumRound(site, stepsScript) {
  // The browser build as readers have it, with its worker; its copy of the
  // build into the cache is done before the import is timed.
  const browser = await launchChromium({ viewport: { width: 1280, height: 800 }, locale: 'en-US', serviceWorkers: 'allow' });
  try {
    const tab = browser.context.pages()[0] ?? (await browser.context.newPage());
    await tab.goto(`${site.origin}/`);
    await tab.locator('.empty-library').waitFor();
    await serviceWorkerReady(tab);
    const page = {
      run: (code, arg) => within(stepName(code), tab.evaluate(`(${code})(${JSON.stringify(arg ?? null)})`), stepBoundMs),
      script: (code) => runPageScript(tab, code),
      pick: async (file) => {
        await tab.locator('input[type=file]').setInputFiles(file);
        return null;
      },
      steps: true,
    };
    return await importOnce(page, stepsScript);
  } finally {
    await browser.close();
  }
}

async function hostRound(stepsScript) {
  const chooser = makeFileChooser(join(work, `chooser-${Date.now()}`));
  const host = await startHost({ env: chooser.env });
  try {
    await host.waitForPage();
    await host.request('POST', `${host.sessionRoute}/window/rect`, { width: 1280, height: 800 });
    await until('the empty library', () => host.execute("return document.querySelector('.empty-library') !== null;"));
    const page = {
      // WebDriver gives an asynchronous script 30 s, which a large import on a busy machine outlasts.
      run: (code, arg) => host.awaitInPage(stepName(code), code, arg, stepBoundMs),
      script: (code) => host.execute(code),
      pick: async (file) => {
        chooser.answer([`pick ${file}`]);
        const seen = chooser.reports().length;
        const pressed = await host.execute(
          `const button = document.querySelector('.sidebar-nav button[aria-label="Add book"]');
           if (!button || button.disabled) return false;
           button.click();
           return true;`,
        );
        if (!pressed) throw new Error('Add book could not be pressed');
        await chooser.nextReport(seen);
        return Date.now();
      },
      steps: false,
    };
    return await importOnce(page, stepsScript);
  } finally {
    await host.closeWindow();
    await host.stop();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;

writeFileSync(warmUpFile, packageOf(cardsOf('cards', 10), warmUpPdf, 'Warm-up'));
const cases = args.length > 0 ? args : defaultCases;
const engines = engine ? [engine] : ['chromium', 'host'];
const [site, stepsScript] = await Promise.all([
  serveFolder(dist),
  bundleUiModules('tervalonPackageBench', ['import/bookPackageImport.ts', 'store/changeLog.ts', 'map/tree.ts', 'map/layout.ts']),
]);
try {
  console.log(`import of a book package, median of ${rounds}`);
  for (const name of cases) {
    const [shape, size, pictures] = name.split(':');
    const bytes = packageOf(cardsOf(shape, Number(size), Number(pictures ?? 0)));
    writeFileSync(packageFile, bytes);
    for (const one of engines) {
      const runs = [];
      for (let round = 0; round < rounds; round += 1) {
        runs.push(one === 'host' ? await hostRound(stepsScript) : await chromiumRound(site, stepsScript));
      }
      const label = `${one === 'host' ? 'host' : 'Chromium'}, ${name} (${(bytes.length / 1_048_576).toFixed(1)} MiB)`.padEnd(38);
      const figure = (key) => seconds(median(runs.map((run) => run[key])));
      if (runs[0].refused) {
        console.log(`${label} refused after ${figure('shown')} (longest task ${figure('longest')}): ${runs[0].refused}`);
        continue;
      }
      const steps = runs[0].parse == null ? '' : ` | on their own: parse and checks ${figure('parse')}, commit ${figure('commit')}, layout ${figure('layout')}`;
      console.log(
        `${label} shown ${figure('shown')} | drawn ${figure('drawn')} | longest task ${figure('longest')} | ` +
          `processor: page ${figure('cpuPage')}, engine ${figure('cpuTotal')} | opened again ${figure('reopened')}${steps}`,
      );
    }
  }
} finally {
  await site.close();
  rmSync(work, { recursive: true, force: true });
}
