// Times the import of a large book package in Chromium on the browser build,
// from the file input's change until the restored book's map has been drawn,
// and where that time goes.
//
//   shown:    the change of the file input until the notice "restored" (the
//             package read, parsed and checked, the document's checks and
//             cover, the store's commit, the book handed to the workspace);
//   drawn:    until the map canvas stops changing (no change under it for
//             `quiet` ms; the time is that of its last change);
//   longest:  the longest task of the page meanwhile: how long it froze;
//   processor: the processor time of the page's main thread and of all of
//             Chromium from the change until the map was drawn (plus the
//             quiet time's idle ticks), less stretched by other work;
//   opened again: the book opened from its card in the library, until its
//             map stops changing.
//
// Then, in the same page, each step on its own on the same package: the
// package's parse and checks (importBookPackage), the store's commit of the
// book and its cards (commitNewBook) and the map's layout (visibleNodes and
// layoutTree, as the canvas runs them). What "drawn" holds beyond these is
// React Flow drawing and measuring the cards.
//
//   node importPackage.mjs [--rounds N] [CASE...]
//
// A case is a shape and a size: "cards:N" (the map benchmark's map of N cards:
// five topics and every further card under one of the first thirty; a third
// of them excerpts with a quote, some with a note, tags or a colour),
// "chain:N" (N cards, each the child of the one before), "title:N",
// "note:N", "quote:N" (a main root and one card whose title, note or quote
// holds N characters), "drawn:N" (cards whose notes hold N characters in
// all, 100,000 on each), "quotes:N" (the same with quotes, which no card
// draws), "tags:N" (cards with N tags in all, 100 on each),
// "pictures:N" (N cards, each a picture excerpt of 50 kB), "full" (the map
// benchmark's map at the card limit with every other limit of the whole map
// reached too: pictures, tags, drawn text, and every quote as long as a quote
// may be). Without cases, every limit's own maximum.
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createHash } from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { largeMap } from '../../e2e/browser/canvas-sample.mjs';
import { launchChromium } from '../../e2e/browser/chromium.mjs';
import { serveFolder } from '../../e2e/browser/static-server.mjs';
import { bundleUiModules } from '../../e2e/browser/store-bundle.mjs';

const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const limitsSource = readFileSync(new URL('../../ui/import/bookPackageLimits.ts', import.meta.url), 'utf8');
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
let rounds = 3;
const roundsAt = args.indexOf('--rounds');
if (roundsAt >= 0) {
  rounds = Number(args[roundsAt + 1]);
  args.splice(roundsAt, 2);
}

/** A limit of bookPackageLimits.ts, read from its source, so the default cases follow it. */
function limit(name) {
  const match = new RegExp(`export const ${name} = ([\\d_]+);`).exec(limitsSource);
  if (!match) throw new Error(`no limit ${name} in bookPackageLimits.ts`);
  return Number(match[1].replaceAll('_', ''));
}

function defaultCases() {
  return [
    `cards:${limit('maxPackageNodes')}`,
    `chain:${limit('maxPackageDepth')}`,
    `title:${limit('maxTitleLength')}`,
    `note:${limit('maxNoteLength')}`,
    `quote:${limit('maxQuoteLength')}`,
    `drawn:${limit('maxDrawnTextLength')}`,
    `tags:${limit('maxMapTags')}`,
    `pictures:${limit('maxMapPictures')}`,
    'full',
  ];
}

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

/** The map benchmark's map with every limit of the whole map reached at once, and every quote at its longest. */
function fullMap() {
  const nodes = largeMap(limit('maxPackageNodes'), bookId).nodes;
  const cards = nodes.slice(1);
  cards.slice(0, limit('maxMapPictures')).forEach((node, n) => (node.image = pictureOf(n)));
  let tags = nodes.reduce((sum, node) => sum + (node.tags?.length ?? 0), 0);
  for (const [n, node] of cards.entries()) {
    if (tags >= limit('maxMapTags')) break;
    if (node.tags) continue;
    node.tags = Array.from({ length: Math.min(10, limit('maxMapTags') - tags) }, (_, t) => `t${n}-${t}`);
    tags += node.tags.length;
  }
  const quote = 'A quote the card does not draw. '.repeat(Math.ceil(limit('maxQuoteLength') / 32)).slice(0, limit('maxQuoteLength'));
  for (const node of cards) node.quote = quote;
  const drawnOf = (node) => node.title.length + (node.note?.length ?? 0) + (node.tags ?? []).join('').length;
  let left = limit('maxDrawnTextLength') - nodes.reduce((sum, node) => sum + drawnOf(node), 0);
  for (const node of cards.reverse()) {
    if (left <= 0) break;
    const before = node.note?.length ?? 0;
    const length = Math.min(before + left, limit('maxNoteLength'));
    node.note = 'The river bends west below the mill. '.repeat(Math.ceil(length / 37)).slice(0, length);
    left -= length - before;
  }
  return nodes;
}

function cardsOf(shape, size) {
  // The map benchmark's cards: topics, PDF excerpts, notes, tags and colours.
  if (shape === 'cards') return largeMap(size, bookId).nodes;
  const root = card(0, null, 'Rivers and Their Towns');
  if (shape === 'chain') return [root, ...Array.from({ length: size - 1 }, (_, n) => card(n + 1, n, `Step ${n + 1}`))];
  const text = 'The river bends west below the mill. '.repeat(Math.ceil(size / 37)).slice(0, size);
  if (shape === 'drawn' || shape === 'quotes') {
    // Cards with a note (or a quote) of 100,000 characters each, the last
    // with the rest, less the root's title for the notes it draws.
    const texts = Array.from({ length: Math.ceil(size / 100_000) }, (_, n) => text.slice(n * 100_000, (n + 1) * 100_000));
    if (shape === 'drawn') texts.push(texts.pop().slice(root.title.length));
    return [root, ...texts.map((long, n) => card(n + 1, 0, '', shape === 'drawn' ? { note: long } : { quote: long }))];
  }
  if (shape === 'tags') {
    // Cards of 100 tags each, the last with the rest.
    return [root, ...Array.from({ length: Math.ceil(size / 100) }, (_, n) => card(n + 1, 0, `Tagged ${n + 1}`, {
      tags: Array.from({ length: Math.min(100, size - n * 100) }, (_, t) => `tag-${n}-${t}`),
    }))];
  }
  if (shape === 'pictures') return [root, ...Array.from({ length: size }, (_, n) => card(n + 1, 0, `Figure ${n + 1}`, { image: pictureOf(n) }))];
  if (shape === 'full') return fullMap();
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
// processor time Chromium spent is counted too, from /proc: that of the
// page's own thread (what would freeze it on an idle machine) and that of all
// of Chromium's processes (what a two-core machine has to fit in).
const ticksPerSecond = 100;

function statFields(path) {
  const text = readFileSync(path, 'utf8');
  // The command name, in parentheses, may hold spaces.
  return text.slice(text.lastIndexOf(')') + 2).split(' ');
}

const ticksOf = (fields) => Number(fields[11]) + Number(fields[12]);

/** Processor time of this process's descendants, in ms: all together, and each renderer's main thread. */
function chromiumTime() {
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
  const renderers = new Map();
  for (const pid of ours) {
    try {
      total += ticksOf(statFields(`/proc/${pid}/stat`));
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) {
        renderers.set(pid, ticksOf(statFields(`/proc/${pid}/task/${pid}/stat`)));
      }
    } catch {
      // Ended meanwhile.
    }
  }
  const ms = (ticks) => (ticks * 1000) / ticksPerSecond;
  return { total: ms(total), renderers: new Map([...renderers].map(([pid, ticks]) => [pid, ms(ticks)])) };
}

/** The processor time spent since `before`: all of Chromium, and the busiest renderer's main thread. */
function timeSince(before) {
  const after = chromiumTime();
  let page = 0;
  for (const [pid, time] of after.renderers) page = Math.max(page, time - (before.renderers.get(pid) ?? 0));
  return { cpuTotal: after.total - before.total, cpuPage: page };
}

/** Runs in the page before the file is picked: resolves with the marks of one import. */
function watchImport(quiet) {
  window.benchImport = new Promise((resolve) => {
    const marks = { longest: 0 };
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) marks.longest = Math.max(marks.longest, entry.duration);
    }).observe({ type: 'longtask' });
    const input = document.querySelector('input[type=file]');
    input.addEventListener(
      'change',
      () => {
        marks.start = performance.now();
        window.benchFile = input.files[0];
      },
      { capture: true, once: true },
    );
    let timer = 0;
    const finish = () => {
      observer.disconnect();
      resolve(marks);
    };
    const onMap = (record) => {
      const element = record.target.nodeType === Node.ELEMENT_NODE ? record.target : record.target.parentElement;
      return element?.closest('.map-canvas-view') !== null && element?.closest('.map-canvas-view') !== undefined;
    };
    const observer = new MutationObserver((records) => {
      const now = performance.now();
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

// The packages are picked as files, which Chromium reads itself: a buffer
// handed to Playwright would be made into a file by a script in the page,
// on the page's own thread and clock.
const work = mkdtempSync(join(tmpdir(), 'tervalon-package-bench-'));
const warmUpFile = join(work, 'warm-up.tervalon');
const packageFile = join(work, 'bench.tervalon');

async function importOnce(site, stepsScript) {
  const browser = await launchChromium({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
  try {
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    // Found by its label, not its role: the accessible names of cards with
    // the longest titles take Playwright minutes to compute.
    const home = async () => {
      await page.evaluate(() => document.querySelector('button[aria-label="Return home"]').click());
      await page.locator('.app-library').waitFor();
    };
    await page.goto(`${site.origin}/`);
    await page.locator('.empty-library').waitFor();
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.evaluate(watchImport, quiet);
    await page.locator('input[type=file]').setInputFiles(warmUpFile);
    if (!(await page.evaluate(() => window.benchImport)).notice.includes('restored')) throw new Error('the warm-up import failed');
    await home();
    // The warm-up's notice must not count as the measured import's.
    await page.locator('.toast').waitFor({ state: 'detached' });
    await page.evaluate(watchImport, quiet);
    const before = chromiumTime();
    await page.locator('input[type=file]').setInputFiles(packageFile);
    const marks = await page.evaluate(() => window.benchImport);
    // Counted until the map has stood still for the quiet time.
    const cpu = timeSince(before);
    if (!marks.notice.includes('restored')) return { refused: marks.notice, shown: marks.shown - marks.start, longest: marks.longest };
    await home();
    const reopened = await page.evaluate(timeReopen, quiet);
    await home();
    await page.addScriptTag({ content: stepsScript });
    const steps = await page.evaluate(timeSteps);
    return { shown: marks.shown - marks.start, drawn: marks.drawn - marks.start, longest: marks.longest, ...cpu, reopened, ...steps };
  } finally {
    await browser.close();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;

writeFileSync(warmUpFile, packageOf(cardsOf('cards', 10), warmUpPdf, 'Warm-up'));
const cases = args.length > 0 ? args : defaultCases();
const [site, stepsScript] = await Promise.all([
  serveFolder(dist),
  bundleUiModules('tervalonPackageBench', ['import/bookPackageImport.ts', 'store/changeLog.ts', 'map/tree.ts', 'map/layout.ts']),
]);
try {
  console.log(`import of a book package in Chromium, median of ${rounds}`);
  for (const name of cases) {
    const [shape, size] = name.split(':');
    const bytes = packageOf(cardsOf(shape, Number(size)));
    writeFileSync(packageFile, bytes);
    const runs = [];
    for (let round = 0; round < rounds; round += 1) runs.push(await importOnce(site, stepsScript));
    const label = `${name} (${(bytes.length / 1_048_576).toFixed(1)} MiB)`.padEnd(30);
    const figure = (key) => seconds(median(runs.map((run) => run[key])));
    if (runs[0].refused) {
      console.log(`${label} refused after ${figure('shown')} (longest task ${figure('longest')}): ${runs[0].refused}`);
      continue;
    }
    console.log(
      `${label} shown ${figure('shown')} | drawn ${figure('drawn')} | longest task ${figure('longest')} | ` +
        `processor: page ${figure('cpuPage')}, Chromium ${figure('cpuTotal')} | opened again ${figure('reopened')} | ` +
        `on their own: parse and checks ${figure('parse')}, commit ${figure('commit')}, layout ${figure('layout')}`,
    );
  }
} finally {
  await site.close();
  rmSync(work, { recursive: true, force: true });
}
