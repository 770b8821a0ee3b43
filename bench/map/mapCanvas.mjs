// Times the map canvas on maps of 20, 2,000 and 5,000 cards, on one of
// 19,990 cards with 60 pictures (the bound of a map, less the new cards its rounds add), and on an empty map (the main root alone),
// in Chromium on the browser build and in the real host:
//
// canvas alone: the canvas drawn full-window over the page, handed its nodes
//   as the workspace hands them. "draw" runs from the mount until the canvas
//   stops changing (every card laid out, measured and drawn); each edit (a new
//   card under the main root, the main root retitled, a branch folded or unfolded)
//   from the new node list until the canvas stops changing.
// whole edit: in the app, "open" from the click on the book's card until its
//   map has been drawn (the main root among the cards shown, every card shown
//   measured) and the page stops changing; each edit from the click that
//   makes it until the page stops changing: the edit queue's read of the book's nodes from the store,
//   the edit, the stamping, the store's write and the drawing together. The
//   edits: a new card ("Add topic" with the main root selected), the main root
//   retitled (the node menu's prompt answered), coloured (a colour of its node
//   menu), a new card moved under another (the menu's move targets), the card
//   moved into folded and unfolded (its fold button) and a new card, a leaf,
//   deleted (the menu's Delete), that deletion undone and redone (the map
//   toolbar's Undo and Redo).
//
// "Stops changing": no change under the canvas for 500 ms; the time is that of
// the last change. Each edit runs `rounds` times (first argument, default 5);
// the figures are the median and the least. In the app the page's last change
// may come after the canvas's (a notice shown once the store has written the
// edit): "canvas" gives the last change inside the map canvas alone.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, runPageScript } from '../../e2e/browser/chromium.mjs';
import { canvasBook, largeMap, writeMaps } from '../../e2e/browser/canvas-sample.mjs';
import { mapBundleModules } from '../../e2e/browser/map-sample.mjs';
import { serveFolder } from '../../e2e/browser/static-server.mjs';
import { bundleUiModules } from '../../e2e/browser/store-bundle.mjs';
import { startHost } from '../../e2e/host/harness.mjs';
import { bundleCanvas } from './canvasBundle.mjs';

// TERVALON_BENCH_DIST: another build of the interface than ui/dist, for Chromium.
const dist = process.env.TERVALON_BENCH_DIST ?? fileURLToPath(new URL('../../ui/dist', import.meta.url));
const rounds = Number(process.argv[2] ?? 5);
// A second argument names the one engine to run: chromium or host.
const only = process.argv[3] ?? null;
// A third names the sizes to run, as a list of card counts: 20,2000.
const sizes = process.argv[4]?.split(',').map(Number) ?? null;
const quiet = 500;

// A photograph of a Debian package (see .ci/debian-packages), for picture excerpts.
const photo = readFileSync('/usr/share/doc/texlive-doc/generic/latex-notes-zh-cn/src/dscf4684.jpg');

/** A picture of its own for each card: a comment segment after the JPEG's start makes it differ. */
function pictureOf(n) {
  const comment = Buffer.from(`card ${n}`);
  const bytes = Buffer.concat([photo.subarray(0, 2), Buffer.from([0xff, 0xfe, 0, comment.length + 2]), comment, photo.subarray(2)]);
  return `data:image/jpeg;base64,${bytes.toString('base64')}`;
}

/** `pictures`: the first cards under the main root are picture excerpts. */
function mapOf(count, id, title, pictures = 0) {
  const map = count > 1 ? largeMap(count, id) : { book: canvasBook(id, title), nodes: largeMap(1, id).nodes };
  map.book.title = title;
  map.nodes[0].title = title;
  map.nodes.slice(1, pictures + 1).forEach((node, n) => (node.image = pictureOf(n)));
  return map;
}
const empty = mapOf(1, '00000000-0000-4000-8000-000000000d00', 'Empty map');
const small = mapOf(20, '00000000-0000-4000-8000-000000000d02', 'Small map');
const large = mapOf(2000, '00000000-0000-4000-8000-000000000d20', 'Large map');
const larger = mapOf(5000, '00000000-0000-4000-8000-000000000d50', 'Larger map');
// Ten short of the map's bound of 20,000 cards and its root: each round of the
// new-card edit keeps its card, and an edit past the bound is refused.
const largest = mapOf(19990, '00000000-0000-4000-8000-000000000e20', 'Largest map', 60);
const maps = [empty, small, large, larger, largest].filter((map) => !sizes || sizes.includes(map.nodes.length));

/**
 * Runs in the page: starts watching `selector`, runs `act` (a function
 * returning false when there was nothing to do), and resolves with the time of
 * the first and of the last change after it, once nothing changed for `quiet`
 * ms; null when there was nothing to do or nothing changed.
 */
function timeChange({ selector, act, quiet }) {
  return new Promise((resolve, reject) => {
    let first = 0;
    let last = 0;
    let lastCanvas = 0;
    let timer = 0;
    const inCanvas = (node) => (node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement)?.closest('.map-canvas-view');
    const observer = new MutationObserver((records) => {
      const now = performance.now();
      if (!first) first = now;
      last = now;
      if (records.some((record) => inCanvas(record.target))) lastCanvas = now;
      clearTimeout(timer);
      timer = setTimeout(done, quiet);
    });
    const start = performance.now();
    function done() {
      // The edit's own result must have shown: a quiet spell while it is
      // written is not the end.
      if (window.benchDone && !window.benchDone()) {
        if (performance.now() - start < 120000) {
          timer = setTimeout(done, 20);
          return;
        }
        observer.disconnect();
        reject(new Error(`the edit did not show: ${window.benchDone} ${window.benchWhat?.()}`));
        return;
      }
      window.benchDone = undefined;
      observer.disconnect();
      resolve(first ? { first: first - start, last: last - start, canvas: lastCanvas ? lastCanvas - start : null } : null);
    }
    observer.observe(document.querySelector(selector) ?? document.body, {
      subtree: true,
      childList: true,
      attributes: true,
      characterData: true,
    });
    try {
      if (act() === false) {
        observer.disconnect();
        resolve(null);
        return;
      }
    } catch (error) {
      observer.disconnect();
      reject(error);
      return;
    }
    timer = setTimeout(done, quiet * 4);
  });
}

// Page-side steps, as code for timeChange. The app's page refuses eval, so
// page-side code always travels as part of the driver's own script.
const show = `() => { window.tervalonCanvas.show(window.benchNodes); }`;
const canvasEdits = {
  // The main root: the one card always in view.
  retitle: `() => {
    const nodes = window.benchNodes;
    const target = nodes[0].id;
    window.benchNodes = nodes.map((node) => node.id === target ? { ...node, title: node.title + ' again' } : { ...node });
    window.tervalonCanvas.setNodes(window.benchNodes);
  }`,
  'fold or unfold': `() => {
    const nodes = window.benchNodes;
    const branch = nodes.find((node) => node.parentId === nodes[0].id && nodes.some((child) => child.parentId === node.id));
    if (!branch) return false;
    window.benchNodes = nodes.map((node) => node.id === branch.id ? { ...node, collapsed: !node.collapsed } : { ...node });
    window.tervalonCanvas.setNodes(window.benchNodes);
  }`,
  // Last: the canvas brings the new card into view, which may take the main root out of it.
  'new card': `() => {
    const nodes = window.benchNodes;
    const root = nodes[0];
    const order = nodes.filter((node) => node.parentId === root.id).length;
    const id = '00000000-0000-4000-8fff-' + String(nodes.length).padStart(12, '0');
    window.benchNodes = [...nodes.map((node) => ({ ...node })), { id, bookId: root.bookId, parentId: root.id, order, title: 'New topic', createdAt: 0, updatedAt: 0 }];
    window.tervalonCanvas.setNodes(window.benchNodes);
  }`,
};
// The store's read of a large map leaves the page still for longer than the
// quiet time: the open ends once the map has been drawn.
const openBook = (title) => `() => {
  window.benchDone = () => {
    const cards = [...document.querySelectorAll('.map-canvas-view .react-flow__node')];
    return cards.length > 0 && cards.every((card) => card.style.visibility === 'visible') &&
      document.querySelector('.map-canvas-view .canvas-card.is-root') !== null;
  };
  const card = [...document.querySelectorAll('.book-card')].find((one) => one.textContent.includes(${JSON.stringify(title)}));
  card.querySelector('.book-open').click();
}`;
const addTopic = `() => { document.querySelector('.map-floating-toolbar button[aria-label="Add topic"]').click(); }`;
const goHome = `() => { document.querySelector('.map-floating-toolbar button[aria-label="Return home"]').click(); }`;

// Page-side steps that prepare an edit (untimed) and the click that makes it
// (timed), all through the floating toolbar of the card clicked, whose buttons
// come in the order edit, colour, tag, note, cut, copy, paste, delete. The
// edits work on a card in view (large maps draw only the cards in view) and on
// the cards added under it, which the canvas brings into view.
const pageHelpers = `
  window.benchUntil = (test) => new Promise((resolve, reject) => {
    const started = performance.now();
    const look = () => {
      const found = test();
      if (found) resolve(found);
      else if (performance.now() - started > 20000) reject(new Error('timed out waiting in the page: ' + document.querySelectorAll('.react-flow__node').length + ' cards drawn, ' + document.querySelectorAll('.canvas-card.is-root').length + ' root'));
      else requestAnimationFrame(look);
    };
    look();
  });
  window.benchCard = (id) => document.querySelector('.react-flow__node[data-id="' + id + '"]');
  window.benchPick = async (id) => {
    const card = await window.benchUntil(() => window.benchCard(id));
    card.querySelector('.canvas-card-body').click();
    await window.benchUntil(() => card.querySelector('.canvas-card.is-selected') && document.querySelector('.map-node-toolbar'));
  };
  window.benchButton = (index) => document.querySelectorAll('.map-node-toolbar button')[index];
  // A large map shows little more than its main root: a first new card under
  // it, brought into view, is the card the edits work on.
  window.benchStart = async () => {
    const root = await window.benchUntil(() => document.querySelector('.canvas-card.is-root'));
    const rootId = root.closest('.react-flow__node').dataset.id;
    await window.benchPick(rootId);
    document.querySelector('.map-floating-toolbar button[aria-label="Add topic"]').click();
    await window.benchUntil(() => window.benchSelected() !== rootId);
    window.benchParent = window.benchSelected();
    window.benchAdded = [];
  };
  window.benchSelected = () => document.querySelector('.canvas-card.is-selected')?.closest('.react-flow__node').dataset.id;
`;
const prepare = {
  start: `() => window.benchStart()`,
  pickParent: `async () => {
    await window.benchPick(window.benchParent);
    window.benchDone = () => ![undefined, window.benchParent].includes(window.benchSelected());
  }`,
  noteAdded: `() => { window.benchAdded.push(window.benchSelected()); }`,
  prompt: `async () => {
    await window.benchPick(window.benchParent);
    window.benchButton(0).click();
    const field = await window.benchUntil(() => document.querySelector('.app-dialog-field'));
    const title = field.value + ' again';
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, title);
    field.dispatchEvent(new Event('input', { bubbles: true }));
    window.benchDone = () => window.benchCard(window.benchParent)?.querySelector('.canvas-card-body').textContent === title;
  }`,
  palette: `async () => {
    await window.benchPick(window.benchParent);
    window.benchButton(1).click();
    await window.benchUntil(() => document.querySelector('.palette-swatch'));
    const face = () => window.benchCard(window.benchParent)?.querySelector('.canvas-card').getAttribute('style');
    const before = face();
    window.benchDone = () => face() !== before;
    window.benchWhat = () => JSON.stringify([before, face(), document.querySelector(".palette-panel") !== null, window.benchSelected(), window.benchParent]);
  }`,
  // Cuts the nth added card and selects the first.
  cut: (nth) => `async () => {
    await window.benchPick(window.benchAdded[${nth}]);
    window.benchButton(4).click();
    await window.benchPick(window.benchAdded[0]);
    const count = () => window.benchCard(window.benchAdded[0])?.querySelector('.canvas-card-toggle')?.getAttribute('aria-label');
    const before = count();
    window.benchDone = () => count() !== before;
  }`,
  // A deletion selects the main root and leaves the view where it was;
  // Undo brings the card back in its place, Redo takes it away again.
  history: (nth, shown) => `() => {
    window.benchDone = () => ${shown ? '' : '!'}window.benchCard(window.benchAdded[${nth}]);
  }`,
  undo: (nth) => `async () => {
    ${appEditsHistory('Undo')}
    await window.benchUntil(() => window.benchCard(window.benchAdded[${nth}]));
  }`,
  toggle: `async () => {
    const toggle = () => window.benchCard(window.benchAdded[0])?.querySelector('.canvas-card-toggle');
    const before = (await window.benchUntil(toggle)).getAttribute('aria-label');
    window.benchDone = () => toggle()?.getAttribute('aria-label') !== before;
  }`,
  pickAdded: (nth) => `async () => {
    await window.benchPick(window.benchAdded[${nth}]);
    window.benchDone = () => !window.benchCard(window.benchAdded[${nth}]);
  }`,
};
/** Page-side: a click on the map toolbar's Undo or Redo. */
function appEditsHistory(label) {
  return `[...document.querySelectorAll('.map-floating-toolbar button')]
      .find((button) => (button.getAttribute('aria-label') ?? button.textContent).trim() === '${label}').click();`;
}
const appEdits = {
  undo: `() => { ${appEditsHistory('Undo')} }`,
  redo: `() => { ${appEditsHistory('Redo')} }`,
  submitPrompt: `() => { document.querySelector('.app-dialog-field').form.querySelector('.primary-button').click(); }`,
  // A colour the card does not have yet.
  colour: (nth) => `() => { [...document.querySelectorAll('.palette-swatch:not(.is-selected)')][${nth}].click(); }`,
  paste: `() => { window.benchButton(6).click(); }`,
  toggle: `() => { window.benchCard(window.benchAdded[0]).querySelector('.canvas-card-toggle').click(); }`,
  remove: `() => { window.benchButton(7).click(); }`,
};

function figures(times, key = 'last') {
  const found = times.filter((time) => time?.[key] != null).map((time) => Math.round(time[key]));
  if (found.length === 0) return 'nothing to do';
  found.sort((a, b) => a - b);
  return `${found[found.length >> 1]} ms (least ${found[0]})`;
}

/**
 * `page` runs page-side code: `script(code)` a bundle's script, `run(code, arg)`
 * a function's code and `time(selector, act)`. `reload()` brings the page back to the library.
 */
async function measure(engine, page, canvas) {
  for (const map of maps) {
    const label = `${engine}, ${map.nodes.length === 1 ? 'empty map' : `${map.nodes.length.toLocaleString('en')} cards`}`;
    // The canvas alone.
    await page.reload();
    await page.script(canvas.script);
    await page.run(
      `(assets) => {
        const style = document.createElement('style');
        style.textContent = assets.styles;
        document.head.append(style);
        window.benchNodes = assets.nodes;
      }`,
      { styles: canvas.styles, nodes: map.nodes },
    );
    const drawn = await page.time('body', show);
    const edits = [];
    for (const [name, act] of Object.entries(canvasEdits)) {
      const times = [];
      for (let round = 0; round < rounds; round += 1) times.push(await page.time('body', act));
      edits.push(`${name} ${figures(times)}`);
    }
    console.log(`${label.padEnd(22)} canvas alone: draw ${figures([drawn])} | ${edits.join(' | ')}`);

    // The whole edit in the app.
    await page.reload();
    await page.run(`() => { ${pageHelpers} }`);
    const opened = await page.time('body', openBook(map.book.title));
    const appTimes = { 'new card': [], retitle: [], colour: [], move: [], 'fold or unfold': [], 'delete leaf': [], undo: [], redo: [] };
    if (map === empty) {
      await page.time('body', goHome);
      console.log(`${label.padEnd(22)} in the app: open ${figures([opened])}`);
      continue;
    }
    await page.run(prepare.start);
    for (let round = 0; round < rounds; round += 1) {
      await page.run(prepare.pickParent);
      appTimes['new card'].push(await page.time('body', addTopic, `${map.nodes.length}-new-card-${round}`));
      await page.run(prepare.noteAdded);
      await page.run(prepare.prompt);
      appTimes.retitle.push(await page.time('body', appEdits.submitPrompt, `${map.nodes.length}-retitle-${round}`));
      await page.run(prepare.palette);
      appTimes.colour.push(await page.time('body', appEdits.colour(round % 8), `${map.nodes.length}-colour-${round}`));
    }
    // The added cards are leaves: each but the first is cut and pasted under
    // the first (a move), then the last is deleted, and brought back by Undo.
    // One more card, untimed, makes as many moves as rounds.
    await page.run(prepare.pickParent);
    await page.time('body', addTopic);
    await page.run(prepare.noteAdded);
    for (let round = 1; round <= rounds; round += 1) {
      await page.run(prepare.cut(round));
      appTimes.move.push(await page.time('body', appEdits.paste, `${map.nodes.length}-move-${round}`));
    }
    // The first added card, with the moved cards under it, folded and unfolded again.
    for (let round = 0; round < rounds * 2; round += 1) {
      await page.run(prepare.toggle);
      appTimes['fold or unfold'].push(await page.time('body', appEdits.toggle, `${map.nodes.length}-fold-${round}`));
    }
    for (let round = 0; round < rounds; round += 1) {
      await page.run(prepare.pickAdded(rounds));
      appTimes['delete leaf'].push(await page.time('body', appEdits.remove, `${map.nodes.length}-delete-${round}`));
      await page.run(prepare.history(rounds, true));
      appTimes.undo.push(await page.time('body', appEdits.undo, `${map.nodes.length}-undo-${round}`));
      await page.run(prepare.history(rounds, false));
      appTimes.redo.push(await page.time('body', appEdits.redo, `${map.nodes.length}-redo-${round}`));
      await page.run(prepare.undo(rounds));
    }
    await page.time('body', goHome);
    const appFigures = Object.entries(appTimes).map(
      ([name, found]) => `${name} ${figures(found)}, canvas ${figures(found, 'canvas')}`,
    );
    console.log(`${label.padEnd(22)} in the app: open ${figures([opened])} | ${appFigures.join(' | ')}`);
  }
}

// BENCH_PROFILE=folder: Chromium's profile of each edit in the app, one
// .cpuprofile file each (size-edit-round), for bench/map/profileSummary.mjs.
const profiles = process.env.BENCH_PROFILE ?? null;

/** `time` with the page's profiler running through each named call. */
async function profiledTime(context, tab, time) {
  mkdirSync(profiles, { recursive: true });
  const cdp = await context.newCDPSession(tab);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
  return async (selector, act, name) => {
    if (!name) return time(selector, act);
    await cdp.send('Profiler.start');
    try {
      return await time(selector, act);
    } finally {
      const { profile } = await cdp.send('Profiler.stop');
      writeFileSync(join(profiles, `${name}.cpuprofile`), JSON.stringify(profile));
    }
  };
}

async function inChromium(mapScript, canvas) {
  const site = await serveFolder(dist);
  const browser = await launchChromium({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
  try {
    const tab = browser.context.pages()[0] ?? (await browser.context.newPage());
    await tab.goto(`${site.origin}/`);
    await tab.locator('.app').waitFor();
    await runPageScript(tab, mapScript);
    await tab.evaluate(writeMaps, maps);
    const page = {
      reload: async () => {
        await tab.reload();
        await tab.locator('.book-card').first().waitFor();
      },
      script: (code) => runPageScript(tab, code),
      run: (code, arg) => tab.evaluate(`(${code})(${JSON.stringify(arg ?? null)})`),
      time: (selector, act) => tab.evaluate(`(${timeChange})({ selector: ${JSON.stringify(selector)}, act: ${act}, quiet: ${quiet} })`),
    };
    if (profiles) page.time = await profiledTime(browser.context, tab, page.time);
    await measure('Chromium', page, canvas);
  } finally {
    await browser.close();
    await site.close();
  }
}

async function inHost(mapScript, canvas) {
  const host = await startHost();
  try {
    await host.waitForPage();
    await host.request('POST', `${host.sessionRoute}/window/rect`, { width: 1280, height: 800 });
    const untilLibrary = async () => {
      await host.waitForPage();
      for (let tries = 0; !(await host.execute("return document.querySelector('.book-card') !== null;")); tries += 1) {
        if (tries > 400) throw new Error('the library did not show');
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    };
    const call = (code, arg) => host.runFunction(code, arg);
    await host.waitForPage();
    for (let tries = 0; !(await host.execute("return document.querySelector('.app') !== null;")); tries += 1) {
      if (tries > 400) throw new Error('the application did not show');
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    await host.execute(mapScript);
    await call(writeMaps.toString(), maps);
    const page = {
      reload: async () => {
        await host.request('POST', `${host.sessionRoute}/refresh`, {});
        await untilLibrary();
      },
      script: (code) => host.execute(code),
      run: call,
      time: (selector, act) => call(`(options) => (${timeChange})({ ...options, act: ${act} })`, { selector, quiet }),
    };
    await measure('host', page, canvas);
  } finally {
    await host.stop();
  }
}

const [mapScript, canvas] = await Promise.all([bundleUiModules('tervalonMap', mapBundleModules), bundleCanvas()]);
console.log(`map canvas benchmark, ${rounds} rounds per edit; times until the canvas stops changing`);
if (only !== 'host') await inChromium(mapScript, canvas);
if (only !== 'chromium') await inHost(mapScript, canvas);
