// Times the map canvas with 2,000 cards against an empty map (the main root
// alone), in Chromium on the browser build and in the real host:
//
// canvas alone: the canvas drawn full-window over the page, handed its nodes
//   as the workspace hands them. "draw" runs from the mount until the canvas
//   stops changing (every card laid out, measured and drawn); each edit (a new
//   card under the main root, the main root retitled, a branch folded or unfolded)
//   from the new node list until the canvas stops changing.
// whole edit: in the app, from the click on "Add topic" until the canvas stops
//   changing: the edit queue's read of the book's nodes from the store, the
//   edit, the stamping, the store's write and the drawing together.
//
// "Stops changing": no change under the canvas for 500 ms; the time is that of
// the last change. Each edit runs `rounds` times (first argument, default 5);
// the figures are the median and the least.
import { fileURLToPath } from 'node:url';
import { launchChromium, runPageScript } from '../../e2e/browser/chromium.mjs';
import { canvasBook, largeMap, writeMaps } from '../../e2e/browser/canvas-sample.mjs';
import { mapBundleModules } from '../../e2e/browser/map-sample.mjs';
import { serveFolder } from '../../e2e/browser/static-server.mjs';
import { bundleUiModules } from '../../e2e/browser/store-bundle.mjs';
import { startHost } from '../../e2e/host/harness.mjs';
import { bundleCanvas } from './canvasBundle.mjs';

const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const rounds = Number(process.argv[2] ?? 5);
const quiet = 500;

function mapOf(count, id, title) {
  const map = count > 1 ? largeMap(count, id) : { book: canvasBook(id, title), nodes: largeMap(1, id).nodes };
  map.book.title = title;
  map.nodes[0].title = title;
  return map;
}
const large = mapOf(2000, '00000000-0000-4000-8000-000000000d20', 'Large map');
const empty = mapOf(1, '00000000-0000-4000-8000-000000000d00', 'Empty map');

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
    let timer = 0;
    const observer = new MutationObserver(() => {
      const now = performance.now();
      if (!first) first = now;
      last = now;
      clearTimeout(timer);
      timer = setTimeout(done, quiet);
    });
    const start = performance.now();
    function done() {
      observer.disconnect();
      resolve(first ? { first: first - start, last: last - start } : null);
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
  'new card': `() => {
    const nodes = window.benchNodes;
    const root = nodes[0];
    const order = nodes.filter((node) => node.parentId === root.id).length;
    const id = '00000000-0000-4000-8fff-' + String(nodes.length).padStart(12, '0');
    window.benchNodes = [...nodes.map((node) => ({ ...node })), { id, bookId: root.bookId, parentId: root.id, order, title: 'New topic', createdAt: 0, updatedAt: 0 }];
    window.tervalonCanvas.setNodes(window.benchNodes);
  }`,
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
};
const openBook = (title) => `() => {
  const card = [...document.querySelectorAll('.book-card')].find((one) => one.textContent.includes(${JSON.stringify(title)}));
  card.querySelector('.book-open').click();
}`;
const addTopic = `() => { document.querySelector('.map-floating-toolbar button[aria-label="Add topic"]').click(); }`;
const goHome = `() => { document.querySelector('.map-floating-toolbar button[aria-label="Return home"]').click(); }`;

function figures(times, key = 'last') {
  const found = times.filter(Boolean).map((time) => Math.round(time[key]));
  if (found.length === 0) return 'nothing to do';
  found.sort((a, b) => a - b);
  return `${found[found.length >> 1]} ms (least ${found[0]})`;
}

/**
 * `page` runs page-side code: `script(code)` a bundle's script, `run(code, arg)`
 * a function's code and `time(selector, act)`. `reload()` brings the page back to the library.
 */
async function measure(engine, page, canvas) {
  for (const map of [empty, large]) {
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
    const opened = await page.time('body', openBook(map.book.title));
    const adds = [];
    for (let round = 0; round < rounds; round += 1) adds.push(await page.time('.workspace', addTopic));
    await page.time('body', goHome);
    console.log(
      `${label.padEnd(22)} in the app: open ${figures([opened])} | Add topic: first change ${figures(adds, 'first')}, settled ${figures(adds)}`,
    );
  }
}

async function inChromium(mapScript, canvas) {
  const site = await serveFolder(dist);
  const browser = await launchChromium({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
  try {
    const tab = browser.context.pages()[0] ?? (await browser.context.newPage());
    await tab.goto(`${site.origin}/`);
    await tab.locator('.app').waitFor();
    await runPageScript(tab, mapScript);
    await tab.evaluate(writeMaps, [empty, large]);
    const page = {
      reload: async () => {
        await tab.reload();
        await tab.locator('.book-card').first().waitFor();
      },
      script: (code) => runPageScript(tab, code),
      run: (code, arg) => tab.evaluate(`(${code})(${JSON.stringify(arg ?? null)})`),
      time: (selector, act) => tab.evaluate(`(${timeChange})({ selector: ${JSON.stringify(selector)}, act: ${act}, quiet: ${quiet} })`),
    };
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
    const call = async (code, arg) => {
      const answer = await host.executeAsync(
        `const [arg, done] = arguments;
         Promise.resolve().then(() => (${code})(arg)).then((value) => done({ value: value ?? null }), (error) => done({ error: String(error) }));`,
        [arg ?? null],
      );
      if (answer.error) throw new Error(answer.error);
      return answer.value;
    };
    await host.waitForPage();
    for (let tries = 0; !(await host.execute("return document.querySelector('.app') !== null;")); tries += 1) {
      if (tries > 400) throw new Error('the application did not show');
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    await host.execute(mapScript);
    await call(writeMaps.toString(), [empty, large]);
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
await inChromium(mapScript, canvas);
await inHost(mapScript, canvas);
