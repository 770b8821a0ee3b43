// The map canvas of the built browser interface in Chromium, over the real
// IndexedDB store: cards dragged onto a card, between siblings and onto the
// detach zone; the main root that never moves and the root that goes back;
// folding by pointer and by keyboard; the view that fits the map, a focused
// branch and the zoom controls, and that stays where it is when a card far
// from the main root is deleted; every result read back after a reload. The
// 50-card map is shot at two sizes in English and in Arabic under
// e2e/output/canvas/ for a person to look at.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchSharedChromium, runPageScript } from './chromium.mjs';
import { largeMap, smallBookId, smallMap, untilCanvasOutline, untilWholeInPane, writeMaps } from './canvas-sample.mjs';
import { serveFolder } from './static-server.mjs';
import { preparedBundle } from '../prepared.mjs';

const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const output = fileURLToPath(new URL('../output/canvas/', import.meta.url));

let site;
let mapScript;
let chromium;

before(async () => {
  mkdirSync(output, { recursive: true });
  [site, mapScript, chromium] = await Promise.all([serveFolder(dist), preparedBundle('map'), launchSharedChromium()]);
});

after(async () => {
  await chromium?.close();
  await site?.close();
});

/** Runs `run` with a page of a fresh profile: each case starts from an empty library. */
async function withBrowser(options, run) {
  const context = await chromium.newContext({ viewport: { width: 1280, height: 800 }, locale: 'en-US', ...options });
  try {
    await run(await context.newPage());
  } finally {
    await context.close();
  }
}

async function startWithMaps(page) {
  await page.goto(`${site.origin}/`);
  await page.locator('.app').waitFor();
  await runPageScript(page, mapScript);
  await page.evaluate(writeMaps, [smallMap(), largeMap()]);
  await page.reload();
  await page.locator('.book-card').first().waitFor();
}

/** Gives the whole workspace to the map, as the divider's End key does. */
async function mapOnly(page) {
  await page.locator('.workspace-divider').focus();
  await page.keyboard.press('End');
  await page.locator('.workspace.workspace-map').waitFor();
}

/** Back to the map beside the reader, from the map alone. */
async function splitAgain(page) {
  await page.locator('.workspace-divider .split-handle button').click();
  await page.locator('.workspace.workspace-split').waitFor();
}

/** Waits until every card is measured and shown, and two frames have been drawn. */
async function settled(page) {
  await page.waitForFunction(() => {
    const cards = [...document.querySelectorAll('.react-flow__node')];
    return cards.length > 0 && cards.every((card) => card.style.visibility === 'visible');
  });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

async function openBook(page, title) {
  await page.locator('.book-card').filter({ hasText: title }).locator('.book-open').click();
  await settled(page);
}

async function untilOutline(page, expected) {
  await untilCanvasOutline(page, expected);
  await settled(page);
}

const card = (page, title) =>
  page.locator('.react-flow__node').filter({ has: page.locator('.canvas-card-body').getByText(title, { exact: true }) });

async function boxOf(page, title) {
  const box = await card(page, title).boundingBox();
  assert.ok(box, `no card ${title}`);
  return box;
}

/** The canvas's viewport as React Flow draws it. */
const viewport = (page) =>
  page.evaluate(() => {
    const match = /translate\(([-\d.e]+)px, ([-\d.e]+)px\) scale\(([-\d.e]+)\)/.exec(
      document.querySelector('.react-flow__viewport').style.transform,
    );
    return { x: Number(match[1]), y: Number(match[2]), zoom: Number(match[3]) };
  });

const canvasBox = (page) => page.locator('.react-flow').boundingBox();

/**
 * Presses on the card's title, moves it so that its top left corner comes to
 * `corner` (screen coordinates), and leaves the button down. Returns the
 * release.
 */
async function dragCardTo(page, title, corner) {
  const from = await boxOf(page, title);
  const grip = { x: from.width / 2, y: 34 };
  await page.mouse.move(from.x + grip.x, from.y + grip.y);
  await page.mouse.down();
  await page.mouse.move(from.x + grip.x + 6, from.y + grip.y + 6, { steps: 2 });
  await page.mouse.move(corner.x + grip.x, corner.y + grip.y, { steps: 12 });
  return () => page.mouse.up();
}

async function storedByTitle(page, bookId) {
  await runPageScript(page, mapScript);
  const nodes = await page.evaluate((id) => window.tervalonMap.listNodes(id), bookId);
  return Object.fromEntries(nodes.map((node) => [node.title, node]));
}

async function shoot(page, name) {
  await settled(page);
  await page.screenshot({ path: `${output}${name}.png` });
}

async function selectCard(page, title) {
  await card(page, title).locator('.canvas-card-top > span').click();
  await card(page, title).locator('.canvas-card.is-selected').waitFor();
  await page.locator('.map-node-toolbar:not([style*="hidden"])').waitFor();
}

/** A point of the canvas with no card on it, to pan by. */
async function emptySpot(page) {
  const spot = await page.evaluate(() => {
    const area = document.querySelector('.react-flow').getBoundingClientRect();
    for (let y = area.bottom - 20; y > area.top; y -= 20) {
      for (let x = area.right - 20; x > area.left; x -= 20) {
        if (document.elementFromPoint(x, y)?.classList.contains('react-flow__pane')) return { x, y };
      }
    }
    return null;
  });
  assert.ok(spot, 'no empty spot on the canvas to pan by');
  return spot;
}

/** Whether any part of the main root's card lies inside the canvas. */
const rootInView = (page) =>
  page.evaluate(() => {
    const root = document.querySelector('.canvas-card.is-root');
    if (!root) return false;
    const area = document.querySelector('.react-flow').getBoundingClientRect();
    const box = root.getBoundingClientRect();
    return box.bottom > area.top && box.top < area.bottom && box.right > area.left && box.left < area.right;
  });

/** A 600-card map of its own, opened with the map alone on the screen. */
async function openSixHundred(page, bookId) {
  const map = largeMap(600, bookId);
  map.book.title = map.nodes[0].title = 'Six hundred cards';
  await page.goto(`${site.origin}/`);
  await page.locator('.app').waitFor();
  await runPageScript(page, mapScript);
  await page.evaluate(writeMaps, [map]);
  await page.reload();
  await openBook(page, 'Six hundred cards');
  await mapOnly(page);
  await settled(page);
  return map;
}

const smallOutline = ['0:Orchard', '1:Pruning', '1:Grafting', '1:Watering', '1:Pests', '2:Aphids'];

test('cards dropped onto a card, between siblings and onto the detach zone move there, and the map reads back the same after a reload', async () => {
  await withBrowser({}, async (page) => {
    await startWithMaps(page);
    await openBook(page, 'Orchard');
    await mapOnly(page);
    await untilOutline(page, smallOutline);

    // Onto a card: the target is marked with its hint while the card is over it.
    const pruning = await boxOf(page, 'Pruning');
    let release = await dragCardTo(page, 'Watering', { x: pruning.x + 4, y: pruning.y + 6 });
    await card(page, 'Pruning').locator('.canvas-card.is-drop-target').waitFor();
    assert.equal(await card(page, 'Pruning').locator('.map-drop-hint').textContent(), 'Release to make a child node');
    assert.equal(await page.locator('.map-detach-target').textContent(), 'Make independent');
    assert.equal(await page.locator('.is-drop-target').count(), 1);
    await release();
    await untilOutline(page, ['0:Orchard', '1:Pruning', '2:Watering', '1:Grafting', '1:Pests', '2:Aphids']);
    assert.equal(await page.locator('.is-drop-target, .map-detach-target').count(), 0);

    // Between siblings: half way down Grafting and mostly beside it, so that it covers no card enough.
    const grafting = await boxOf(page, 'Grafting');
    release = await dragCardTo(page, 'Pruning', { x: grafting.x + grafting.width * 0.68, y: grafting.y + grafting.height / 2 });
    assert.equal(await page.locator('.is-drop-target').count(), 0);
    await release();
    await untilOutline(page, ['0:Orchard', '1:Grafting', '1:Pruning', '2:Watering', '1:Pests', '2:Aphids']);

    // Onto the detach zone: it lights up under the pointer, and the card becomes a root of its own.
    const aphids = await boxOf(page, 'Aphids');
    const grip = { x: aphids.x + aphids.width / 2, y: aphids.y + 34 };
    await page.mouse.move(grip.x, grip.y);
    await page.mouse.down();
    await page.mouse.move(grip.x - 6, grip.y - 6, { steps: 2 });
    const zone = await page.locator('.map-detach-target').boundingBox();
    await page.mouse.move(zone.x + zone.width / 2, zone.y + zone.height / 2, { steps: 12 });
    await page.locator('.map-detach-target.is-active').waitFor();
    await page.mouse.up();
    const detached = ['0:Orchard', '1:Grafting', '1:Pruning', '2:Watering', '1:Pests', '0:Aphids'];
    await untilOutline(page, detached);

    // The main root does not move on the map (a drag on it pans the view); a
    // root dropped on no card shows no zone and goes back to its place.
    const before = await storedByTitle(page, smallBookId);
    const placeOf = (title) => card(page, title).evaluate((node) => node.style.transform);
    const rootPlace = await placeOf('Orchard');
    const root = await boxOf(page, 'Orchard');
    release = await dragCardTo(page, 'Orchard', { x: root.x + 40, y: root.y + 30 });
    await release();
    assert.equal(await placeOf('Orchard'), rootPlace);
    const alonePlace = await placeOf('Aphids');
    const alone = await boxOf(page, 'Aphids');
    release = await dragCardTo(page, 'Aphids', { x: alone.x + 40, y: alone.y + 160 });
    assert.notEqual(await placeOf('Aphids'), alonePlace);
    assert.equal(await page.locator('.map-detach-target').count(), 0);
    await release();
    await settled(page);
    assert.equal(await placeOf('Aphids'), alonePlace);
    assert.deepEqual(await storedByTitle(page, smallBookId), before);

    const stored = await storedByTitle(page, smallBookId);
    assert.equal(stored.Watering.parentId, stored.Pruning.id);
    assert.deepEqual(
      ['Grafting', 'Pruning', 'Pests'].map((title) => [stored[title].parentId, stored[title].order]),
      [
        [stored.Orchard.id, 0],
        [stored.Orchard.id, 1],
        [stored.Orchard.id, 2],
      ],
    );
    assert.equal(stored.Aphids.parentId, null);
    assert.equal(stored.Aphids.independent, true);

    await page.reload();
    await page.locator('.book-card').first().waitFor();
    await openBook(page, 'Orchard');
    await mapOnly(page);
    await untilOutline(page, detached);
    assert.deepEqual(await storedByTitle(page, smallBookId), stored);
  });
});

test('a branch folds and unfolds by its button, by pointer and by keyboard, and stays folded after a reload', async () => {
  await withBrowser({}, async (page) => {
    await startWithMaps(page);
    await openBook(page, 'Orchard');
    await mapOnly(page);
    const toggle = card(page, 'Pests').locator('.canvas-card-toggle');
    assert.equal(await toggle.textContent(), '−');
    assert.equal(await toggle.getAttribute('aria-label'), 'Collapse 1 child nodes of Pests');
    assert.equal(await toggle.getAttribute('title'), 'Collapse child nodes');

    await toggle.click();
    await untilOutline(page, smallOutline.slice(0, -1));
    assert.equal(await toggle.textContent(), '+');
    assert.equal(await toggle.getAttribute('aria-label'), 'Expand 1 child nodes of Pests');
    assert.equal(await toggle.getAttribute('title'), 'Expand child nodes');
    assert.equal((await storedByTitle(page, smallBookId)).Pests.collapsed, true);
    // A click on the card's own button neither selects the card nor shows its toolbar.
    assert.equal(await page.locator('.map-node-toolbar').count(), 0);

    // From the card by keyboard: its menu button, then its fold button.
    await card(page, 'Pests').focus();
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Edit Pests');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Expand 1 child nodes of Pests');
    await page.keyboard.press('Enter');
    await untilOutline(page, smallOutline);
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    const menu = page.getByRole('dialog', { name: 'Organize node' });
    await menu.waitFor();
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });

    // The excerpt's source line, by keyboard, selects the card.
    const source = card(page, 'Aphids').getByRole('button', { name: 'View source for Aphids' });
    assert.equal(await source.textContent(), 'View source · Page 7');
    await source.focus();
    await page.keyboard.press('Enter');
    await card(page, 'Aphids').locator('.canvas-card.is-selected').waitFor();

    await toggle.click();
    await untilOutline(page, smallOutline.slice(0, -1));
    await page.reload();
    await page.locator('.book-card').first().waitFor();
    await openBook(page, 'Orchard');
    await untilOutline(page, smallOutline.slice(0, -1));
    assert.equal(await card(page, 'Pests').locator('.canvas-card-toggle').textContent(), '+');
  });
});

test('the 50-card map fits from its main root, zooms, fits a focused branch, and shows in English and Arabic', async () => {
  await withBrowser({}, async (page) => {
    await startWithMaps(page);
    await openBook(page, 'Rivers and Their Towns');
    assert.equal(await page.locator('.react-flow__node').count(), 50);

    // Too large to read whole: the main root 32 px from the left, vertically centred, at zoom 0.85.
    const fitted = async () => {
      const canvas = await canvasBox(page);
      const root = await boxOf(page, 'Rivers and Their Towns');
      assert.equal((await viewport(page)).zoom, 0.85);
      assert.ok(Math.abs(root.x - canvas.x - 32) < 1, `root at ${root.x - canvas.x}`);
      assert.ok(Math.abs(root.y + root.height / 2 - (canvas.y + canvas.height / 2)) < 1);
    };
    await fitted();
    assert.equal(await card(page, 'Rivers and Their Towns').locator('.canvas-card-top span').textContent(), 'Main topic');
    await shoot(page, 'map-50-1280x800-en');
    await mapOnly(page);
    await shoot(page, 'map-50-1280x800-en-map-only');
    await splitAgain(page);

    // Zoom by the controls and by the wheel.
    const zoomIn = page.locator('.react-flow__controls-zoomin');
    await zoomIn.click();
    await page.waitForFunction(() => /scale\(1\.02/.test(document.querySelector('.react-flow__viewport').style.transform));
    await page.locator('.react-flow__controls-zoomout').click();
    await page.waitForFunction(() => /scale\(0\.85\)/.test(document.querySelector('.react-flow__viewport').style.transform));
    const canvas = await canvasBox(page);
    await page.mouse.move(canvas.x + canvas.width / 2, canvas.y + canvas.height / 2);
    await page.mouse.wheel(0, 400);
    await page.waitForFunction(() => Number(/scale\(([\d.]+)\)/.exec(document.querySelector('.react-flow__viewport').style.transform)[1]) < 0.8);
    // The whole map by the fit button, every card inside the canvas.
    await page.locator('.react-flow__controls-fitview').click();
    await page.waitForFunction(() => {
      const area = document.querySelector('.react-flow').getBoundingClientRect();
      return [...document.querySelectorAll('.react-flow__node')].every((node) => {
        const box = node.getBoundingClientRect();
        return box.left >= area.left && box.right <= area.right && box.top >= area.top && box.bottom <= area.bottom;
      });
    });

    // Focusing a card without children fits it whole, centred at zoom 1; leaving the focus fits the map again.
    const leaf = 'Trade follows the current (49)';
    await card(page, leaf).locator('.canvas-card-body').click();
    await page.locator('.map-node-toolbar').getByRole('button', { name: 'Focus branch' }).click();
    await untilOutline(page, [`0:${leaf}`]);
    const focused = await boxOf(page, leaf);
    const area = await canvasBox(page);
    assert.equal((await viewport(page)).zoom, 1);
    assert.ok(Math.abs(focused.x + focused.width / 2 - (area.x + area.width / 2)) < 1);
    // The view is fitted to the card as it was measured; taking the focused
    // card's larger type afterwards makes it a few pixels taller.
    assert.ok(Math.abs(focused.y + focused.height / 2 - (area.y + area.height / 2)) < 4);
    assert.equal(await card(page, leaf).locator('.canvas-card-top span').textContent(), 'Main topic');
    await page.getByRole('button', { name: 'Leave focus mode' }).click();
    await settled(page);
    assert.equal(await page.locator('.react-flow__node').count(), 50);
    await fitted();

    await page.setViewportSize({ width: 780, height: 560 });
    await settled(page);
    await shoot(page, 'map-50-780x560-en');
    await mapOnly(page);
    await shoot(page, 'map-50-780x560-en-map-only');
    await splitAgain(page);

    // In Arabic the canvas keeps its left-to-right geometry and shows the cards' texts in Arabic.
    await page.getByRole('button', { name: 'Return home' }).first().click();
    await page.locator('.language-switcher select').selectOption('ar');
    await page.setViewportSize({ width: 1280, height: 800 });
    await openBook(page, 'Rivers and Their Towns');
    await fitted();
    assert.equal(await card(page, 'Rivers and Their Towns').locator('.canvas-card-top span').textContent(), 'الموضوع الرئيسي');
    await shoot(page, 'map-50-1280x800-ar');
    await page.setViewportSize({ width: 780, height: 560 });
    await shoot(page, 'map-50-780x560-ar');
    await mapOnly(page);
    await shoot(page, 'map-50-780x560-ar-map-only');
    await page.setViewportSize({ width: 1280, height: 800 });
    await shoot(page, 'map-50-1280x800-ar-map-only');
  });
});

test('a 600-card map shows every card it pans into view at once at its size, and the fit button shows the whole map', async () => {
  await withBrowser({}, async (page) => {
    await openSixHundred(page, '00000000-0000-4000-8000-0000000006c0');
    assert.ok((await page.locator('.react-flow__node').count()) < 100);

    // Down the column of leaves and back: a card coming into view is drawn
    // at its measured size, never hidden while it would be measured again.
    await page.evaluate(() => {
      window.cardsSeen = new Set();
      window.cardsHidden = [];
      const note = (node) => {
        if (!node.classList?.contains('react-flow__node')) return;
        window.cardsSeen.add(node.dataset.id);
        if (node.style.visibility !== 'visible') window.cardsHidden.push(node.dataset.id);
      };
      window.cardWatch = new MutationObserver((records) => {
        for (const record of records) {
          if (record.type === 'attributes') note(record.target);
          else record.addedNodes.forEach(note);
        }
      });
      window.cardWatch.observe(document.querySelector('.react-flow__nodes'), { subtree: true, childList: true, attributes: true, attributeFilter: ['style'] });
    });
    const pane = await emptySpot(page);
    for (const dy of [-1800, 1800]) {
      await page.mouse.move(pane.x, pane.y);
      await page.mouse.down();
      await page.mouse.move(pane.x, pane.y + dy, { steps: 45 });
      await page.mouse.up();
      await settled(page);
    }
    const { seen, hidden } = await page.evaluate(() => {
      window.cardWatch.disconnect();
      return { seen: window.cardsSeen.size, hidden: window.cardsHidden };
    });
    assert.ok(seen > 20, `only ${seen} cards came into view`);
    assert.deepEqual(hidden, []);

    // The fit button fits every card, not only those near the view.
    await page.locator('.react-flow__controls-fitview').click();
    await page.waitForFunction(() => {
      const area = document.querySelector('.react-flow').getBoundingClientRect();
      const cards = [...document.querySelectorAll('.react-flow__node')];
      return (
        cards.length === 600 &&
        cards.every((node) => {
          const box = node.getBoundingClientRect();
          return box.left >= area.left && box.right <= area.right && box.top >= area.top && box.bottom <= area.bottom;
        })
      );
    });
  });
});

test('a 600-card map draws only the cards near its view when it opens, and opens again with every card drawn where it stays', async () => {
  await withBrowser({}, async (page) => {
    await openSixHundred(page, '00000000-0000-4000-8000-0000000006c2');
    // Where each card stood when it first showed, and how many were drawn.
    const watchOpening = () =>
      page.evaluate(() => {
        window.firstShown = new Map();
        const note = (node) => {
          if (!node.classList?.contains('react-flow__node') || node.style.visibility !== 'visible') return;
          if (!window.firstShown.has(node.dataset.id)) window.firstShown.set(node.dataset.id, node.style.transform);
        };
        window.openWatch = new MutationObserver((records) => {
          for (const record of records) {
            if (record.type === 'attributes') note(record.target);
            else record.addedNodes.forEach((added) => (added.nodeType === 1 ? [added, ...added.querySelectorAll('.react-flow__node')] : []).forEach(note));
          }
        });
        window.openWatch.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['style'] });
      });
    const moved = () =>
      page.evaluate(() => {
        window.openWatch.disconnect();
        const now = [...document.querySelectorAll('.react-flow__node')];
        return {
          drawn: window.firstShown.size,
          moved: now.filter((node) => window.firstShown.get(node.dataset.id) !== node.style.transform).map((node) => node.dataset.id),
        };
      });
    await page.getByRole('button', { name: 'Return home' }).first().click();
    await page.locator('.book-card').first().waitFor();
    await watchOpening();
    await openBook(page, 'Six hundred cards');
    await mapOnly(page);
    await settled(page);
    const again = await moved();
    assert.ok(again.drawn > 5 && again.drawn < 200, `${again.drawn} cards drawn`);
    assert.deepEqual(again.moved, []);
  });
});

test('deleting a card far from the main root selects the root and leaves the view where the reader was working', async () => {
  await withBrowser({}, async (page) => {
    const map = await openSixHundred(page, '00000000-0000-4000-8000-0000000006c1');

    // Down the column of leaves, until the main root is far out of view.
    const pane = await emptySpot(page);
    await page.mouse.move(pane.x, pane.y);
    await page.mouse.down();
    await page.mouse.move(pane.x, pane.y - 1800, { steps: 45 });
    await page.mouse.up();
    await settled(page);
    assert.equal(await rootInView(page), false, 'the main root is still in view');

    // A leaf (every card past the thirtieth has no children) in the middle of the view.
    const leaf = await page.evaluate(() => {
      const area = document.querySelector('.react-flow').getBoundingClientRect();
      const middle = area.top + area.height / 2;
      const leaves = [...document.querySelectorAll('.react-flow__node')]
        .map((node) => ({ node, box: node.getBoundingClientRect(), title: node.querySelector('.canvas-card-body')?.textContent ?? '' }))
        .filter(({ title, box }) => Number(/\((\d+)\)$/.exec(title)?.[1]) > 30 && box.top > area.top && box.bottom < area.bottom);
      leaves.sort((a, b) => Math.abs(a.box.top - middle) - Math.abs(b.box.top - middle));
      return leaves[0]?.title ?? null;
    });
    assert.ok(leaf, 'no leaf in view');
    await selectCard(page, leaf);
    const before = await viewport(page);
    await page.locator('.map-node-toolbar').getByRole('button', { name: 'Delete node', exact: true }).click();
    await card(page, leaf).waitFor({ state: 'detached' });
    await settled(page);
    assert.deepEqual(await viewport(page), before);
    assert.equal(await rootInView(page), false, 'the view went to the main root');

    // The main root holds the selection all the same.
    await page.locator('.react-flow__controls-fitview').click();
    await page.locator('.canvas-card.is-root.is-selected').waitFor();
    assert.equal((await storedByTitle(page, map.book.id))[leaf], undefined);
  });
});

test('in the 512 px map pane beside the reader, a card dropped onto a topic and a pasted card come whole into view', async () => {
  await withBrowser({}, async (page) => {
    await startWithMaps(page);
    await openBook(page, 'Orchard');
    const pane = await canvasBox(page);
    assert.equal(Math.round(pane.width), 512);

    // Watering onto Pruning: a column further right, past the pane's edge at the view the map opened with.
    const target = await boxOf(page, 'Pruning');
    const release = await dragCardTo(page, 'Watering', { x: target.x + 4, y: target.y + 6 });
    await card(page, 'Pruning').locator('.canvas-card.is-drop-target').waitFor();
    await release();
    await untilOutline(page, ['0:Orchard', '1:Pruning', '2:Watering', '1:Grafting', '1:Pests', '2:Aphids']);
    await untilWholeInPane(page, 'Watering');
    await shoot(page, 'in-view-dropped');

    // Grafting cut and pasted under Watering: a column further still.
    await selectCard(page, 'Grafting');
    await page.locator('.map-node-toolbar').getByRole('button', { name: 'Cut node', exact: true }).click();
    await selectCard(page, 'Watering');
    await page.locator('.map-node-toolbar').getByRole('button', { name: 'Paste here', exact: true }).click();
    await untilOutline(page, ['0:Orchard', '1:Pruning', '2:Watering', '3:Grafting', '1:Pests', '2:Aphids']);
    await untilWholeInPane(page, 'Grafting');
    await shoot(page, 'in-view-pasted');

    const stored = await storedByTitle(page, smallBookId);
    assert.equal(stored.Watering.parentId, stored.Pruning.id);
    assert.equal(stored.Grafting.parentId, stored.Watering.id);
  });
});
