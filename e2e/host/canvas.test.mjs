// The map canvas in the real host over the native store: a card dragged onto
// another and a card dragged onto the detach zone move there, tervalon.sqlite
// holds the result, and a reload shows the same map. The 50-card map is shot
// in the host's window under e2e/output/canvas/.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { canvasOutline, cutCardLines, largeMap, longTextMap, smallBookId, smallMap, writeMaps } from '../browser/canvas-sample.mjs';
import { hostBinary, mouseDrag, startHost, until } from './harness.mjs';
import { databaseNodes } from './mapDatabase.mjs';
import { preparedBundle } from '../prepared.mjs';

const end = '\uE010';

let host;

const outline = () => host.execute(`return (${canvasOutline})();`);

async function untilOutline(expected) {
  await until(`the map ${expected.join(' | ')}`, async () => JSON.stringify(await outline()) === JSON.stringify(expected));
}

/** Every card measured and shown. */
const settled = () =>
  until('the cards', () =>
    host.execute(
      `const cards = [...document.querySelectorAll('.react-flow__node')];
       return cards.length > 0 && cards.every((card) => card.style.visibility === 'visible');`,
    ),
  );

async function openBook(title) {
  await until('the book card', () =>
    host.execute(
      `const card = [...document.querySelectorAll('.book-card')].find((one) => one.textContent.includes(arguments[0]));
       if (!card) return false;
       card.querySelector('.book-open').setAttribute('data-e2e-target', '');
       return true;`,
      [title],
    ),
  );
  await host.clickElement(await host.markedElement());
  await settled();
  // The whole workspace for the map, as the divider's End key gives it, so every card is in view.
  await host.execute("document.querySelector('.workspace-divider').focus();");
  await host.request('POST', `${host.sessionRoute}/actions`, {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: end }, { type: 'keyUp', value: end }] }],
  });
  await until('the map alone', () => host.execute("return document.querySelector('.workspace.workspace-map') !== null;"));
}

/** The card's box in the window, by its title. */
const boxOf = (title) =>
  host.execute(
    `const body = [...document.querySelectorAll('.canvas-card-body')].find((one) => one.textContent === arguments[0]);
     const box = body.closest('.react-flow__node').getBoundingClientRect();
     return { x: box.x, y: box.y, width: box.width, height: box.height };`,
    [title],
  );

/**
 * Drags by the mouse, as the reader does: press at `from`, move a little, move
 * to `to` in steps, then (after `whileOver`, run with the button down) release.
 */
const drag = (from, to, whileOver) => mouseDrag(host, from, to, { steps: 8, stepMs: 40, firstMs: 40, nudge: true, whileOver });

before(async () => {
  assert.ok(existsSync(hostBinary), `the host executable is missing: ${hostBinary}`);
  let mapScript;
  [host, mapScript] = await Promise.all([startHost(), preparedBundle('map')]);
  await host.waitForPage();
  await until('the application', () => host.execute("return document.querySelector('.app') !== null;"));
  await host.runWithScript(mapScript, 'tervalonMap', writeMaps, [smallMap(), largeMap(), longTextMap()]);
  await host.request('POST', `${host.sessionRoute}/refresh`, {});
});

after(async () => {
  await host?.stop();
});

test('in the host, cards dragged onto a card and onto the detach zone reach tervalon.sqlite and read back after a reload', async () => {
  await openBook('Orchard');
  await untilOutline(['0:Orchard', '1:Pruning', '1:Grafting', '1:Watering', '1:Pests', '2:Aphids']);

  const watering = await boxOf('Watering');
  const pruning = await boxOf('Pruning');
  const grip = (box) => ({ x: box.x + box.width / 2, y: box.y + 34 });
  await drag(grip(watering), { x: grip(pruning).x + 4, y: grip(pruning).y + 6 }, async () => {
    await until('the drop target', () => host.execute("return document.querySelector('.canvas-card.is-drop-target') !== null;"));
  });
  await untilOutline(['0:Orchard', '1:Pruning', '2:Watering', '1:Grafting', '1:Pests', '2:Aphids']);

  const aphids = await boxOf('Aphids');
  await drag(grip(aphids), grip(aphids), async () => {
    const zone = await until('the detach zone', () =>
      host.execute(
        `const zone = document.querySelector('.map-detach-target');
         if (!zone) return null;
         const box = zone.getBoundingClientRect();
         return { x: box.x + box.width / 2, y: box.y + box.height / 2 };`,
      ),
    );
    await host.request('POST', `${host.sessionRoute}/actions`, {
      actions: [
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pointerMove', duration: 200, origin: 'viewport', x: Math.round(zone.x), y: Math.round(zone.y) }],
        },
      ],
    });
    await until('the zone under the pointer', () => host.execute("return document.querySelector('.map-detach-target.is-active') !== null;"));
  });
  const final = ['0:Orchard', '1:Pruning', '2:Watering', '1:Grafting', '1:Pests', '0:Aphids'];
  await untilOutline(final);

  const stored = await until('the database file', () => {
    const nodes = databaseNodes(host.appData, smallBookId);
    return nodes.Aphids?.parentId === null ? nodes : null;
  });
  assert.equal(stored.Watering.parentId, stored.Pruning.id);
  assert.equal(stored.Aphids.independent, true);

  await host.request('POST', `${host.sessionRoute}/refresh`, {});
  await openBook('Orchard');
  await untilOutline(final);
  assert.deepEqual(databaseNodes(host.appData, smallBookId), stored);
});

test('the 50-card map shows in the host window, fitted from its main root', async () => {
  await host.request('POST', `${host.sessionRoute}/refresh`, {});
  await openBook('Rivers and Their Towns');
  const fit = await host.execute(
    `const canvas = document.querySelector('.react-flow').getBoundingClientRect();
     const root = document.querySelector('.canvas-card.is-root').getBoundingClientRect();
     return { count: document.querySelectorAll('.react-flow__node').length,
              left: root.left - canvas.left, middle: root.top + root.height / 2 - (canvas.top + canvas.height / 2) };`,
  );
  assert.equal(fit.count, 50);
  assert.ok(Math.abs(fit.left - 32) < 1, `root at ${fit.left}`);
  assert.ok(Math.abs(fit.middle) < 1);
  await host.screenshot('canvas/host-map-50.png');
});

test('a long title and a long note show whole lines only, none the top of the next', async () => {
  await host.request('POST', `${host.sessionRoute}/refresh`, {});
  await openBook('Long Lines');
  assert.deepEqual(await host.execute(`return (${cutCardLines})();`), []);
  await host.screenshot('canvas/host-long-lines.png');
});
