// In the real host, with the map in its 512 px pane beside the reader: the
// first excerpt of a book (the LaTeX user guide, shipped by Debian, added
// through the host's open dialog), a card dropped onto a topic a column
// further right, and a card pasted further still each end whole in the pane,
// clear of the reader. Shots under e2e/output/in-view/ for a person to look at.
import assert from 'node:assert/strict';
import { copyFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { cardInPane, smallBookId, smallMap, wholeInPane, writeMaps } from '../browser/canvas-sample.mjs';
import { excerptView, phraseBox, singlePage } from '../browser/excerpt-page.mjs';
import { preparedBundle } from '../prepared.mjs';
import { mouseDrag, until as waitUntil } from './harness.mjs';
import { libraryFlows, libraryHost, runInPage } from './library-flows.mjs';
import { databaseNodes } from './mapDatabase.mjs';

const guide = '/usr/share/doc/texlive-doc/latex/base/usrguide.pdf';
const phrase = 'released in 1994';

let host;
let chooser;
const library = libraryHost('in-view', async (started) => {
  ({ host, chooser } = started);
  // The browser tests' window: the map's 40 % of it is a 512 px pane.
  await host.request('POST', `${host.sessionRoute}/window/rect`, { width: 1280, height: 800 });
});
// Pages of real documents take their time to draw on a busy machine.
const { until, returnHome } = libraryFlows(() => host, { timeoutMs: 120_000 });
const run = (fn, arg) => host.execute(`return (${fn})(arguments[0]);`, [arg]);

/** Waits until the card whose text holds `text` lies whole in the map pane; gives its place. */
async function untilWholeInPane(text) {
  try {
    return await waitUntil(`the card ${text} whole in the map pane`, async () => {
      const place = await run(cardInPane, { text });
      return wholeInPane(place) ? place : null;
    });
  } catch (error) {
    throw new Error(`${error.message}: ${JSON.stringify(await run(cardInPane, { text }))}`);
  }
}

/** Clicks, through WebDriver as the reader does, the first element under `selector` in the card titled `title`. */
async function clickInCard(title, selector) {
  await until(`the card ${title}`, () =>
    host.execute(
      `const [title, selector] = arguments;
       const body = [...document.querySelectorAll('.canvas-card-body')].find((one) => one.textContent === title);
       const target = body?.closest('.react-flow__node').querySelector(selector);
       target?.setAttribute('data-e2e-target', '');
       return !!target;`,
      [title, selector],
    ),
  );
  await host.clickElement(await host.markedElement());
}

/** The card's box in the window, by its title. */
const boxOf = (title) =>
  host.execute(
    `const body = [...document.querySelectorAll('.canvas-card-body')].find((one) => one.textContent === arguments[0]);
     const box = body?.closest('.react-flow__node').getBoundingClientRect();
     return box ? { x: box.x, y: box.y, width: box.width, height: box.height } : null;`,
    [title],
  );

/** The canvas shows `titles` (in tree order) as "<column>:<title>", each card measured and shown. */
const outline = () =>
  host.execute(
    `const cards = [...document.querySelectorAll('.react-flow__node')];
     if (!cards.every((card) => card.style.visibility === 'visible')) return null;
     return cards.map((card) => {
       const x = Number(/translate\\(([-\\d.e]+)px/.exec(card.style.transform)?.[1] ?? NaN);
       return Math.round(x / 325) + ':' + card.querySelector('.canvas-card-body')?.textContent;
     });`,
  );
const untilOutline = (expected) =>
  until(`the map ${expected.join(' | ')}`, async () => JSON.stringify(await outline()) === JSON.stringify(expected));

/** Drags by the mouse in steps, as the reader does, and lets go once the card under the pointer shows it takes the drop. */
const dragOnto = (from, to) =>
  mouseDrag(host, from, to, {
    steps: 8,
    stepMs: 40,
    firstMs: 40,
    nudge: true,
    whileOver: () => until('the drop target', () => host.execute("return document.querySelector('.canvas-card.is-drop-target') !== null;")),
  });

async function selectCard(title) {
  await clickInCard(title, '.canvas-card-top > span');
  await until(`${title} selected with its toolbar`, () =>
    host.execute(
      `const body = [...document.querySelectorAll('.canvas-card-body')].find((one) => one.textContent === arguments[0]);
       return !!body?.closest('.canvas-card.is-selected') && !!document.querySelector('.map-node-toolbar');`,
      [title],
    ),
  );
}

test("the book's first excerpt comes whole into the 512 px map pane beside the reader", async () => {
  const target = path.join(library.shelf, path.basename(guide));
  copyFileSync(guide, target);
  chooser.answer([`pick ${target}`]);
  await host.watchNotices();
  await host.press('.sidebar-nav button[aria-label="Add book"]');
  await host.noticeShows('Added to your bookshelf. Start reading.');

  // Page 2, typed into the page field as a reader would, once page 1 is drawn.
  await until('page 1 drawn', () =>
    host.execute(
      `const page = document.querySelector(arguments[0]);
       return document.querySelector('.reader-page-input')?.value === '1' && page?.querySelector('canvas')?.width > 1;`,
      [singlePage],
    ),
  );
  await host.execute("const field = document.querySelector('.reader-page-input'); field.focus(); field.select();");
  await host.request('POST', `${host.sessionRoute}/actions`, {
    actions: [{ type: 'key', id: 'keyboard', actions: ['2', '\uE007'].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]) }],
  });
  await until(`page 2 drawn with "${phrase}"`, () =>
    host.execute(
      `const page = document.querySelector(arguments[0]);
       return document.querySelector('.reader-page-input')?.value === '2' && page?.querySelector('canvas')?.width > 1 &&
         (page.querySelector('.textLayer')?.textContent ?? '').includes(arguments[1]);`,
      [singlePage, phrase],
    ),
  );
  const box = await run(phraseBox, { selector: singlePage, phrase });
  const middle = (box.top + box.bottom) / 2;
  await mouseDrag(host, { x: box.left + 1, y: middle }, { x: box.right - 1, y: middle });
  await until('the selection toolbar', async () => (await run(excerptView, { selector: singlePage })).selectionToolbar);
  await host.clickButton('Add Green excerpt to the mind map', '.selection-toolbar');

  const place = await untilWholeInPane('eleased in 199');
  assert.equal(Math.round(place.pane.right - place.pane.left), 512);
  // The reader's side of the divider starts where the pane ends.
  const reader = await host.execute("return document.querySelector('.reader-panel').getBoundingClientRect().left;");
  assert.ok(place.card.right <= reader, `the card ends at ${place.card.right}, the reader starts at ${reader}`);
  await host.screenshot('in-view/host-first-excerpt.png');
});

test('a card dropped onto a topic and a pasted card come whole into the 512 px map pane', async () => {
  await returnHome();
  await runInPage(host, await preparedBundle('map'), writeMaps, [smallMap()]);
  await host.request('POST', `${host.sessionRoute}/refresh`, {});
  await host.waitForPage();
  await until('the book card', () =>
    host.execute(
      `const card = [...document.querySelectorAll('.book-card')].find((one) => one.textContent.includes('Orchard'));
       card?.querySelector('.book-open').click();
       return !!card;`,
    ),
  );
  await untilOutline(['0:Orchard', '1:Pruning', '1:Grafting', '1:Watering', '1:Pests', '2:Aphids']);
  const pane = await host.execute("return document.querySelector('.react-flow').getBoundingClientRect().width;");
  assert.equal(Math.round(pane), 512);

  // Watering onto Pruning: a column further right, past the pane's edge at the view the map opened with.
  const watering = await boxOf('Watering');
  const pruning = await boxOf('Pruning');
  const grip = (at) => ({ x: at.x + at.width / 2, y: at.y + 34 });
  await dragOnto(grip(watering), { x: grip(pruning).x + 4, y: grip(pruning).y + 6 });
  await untilOutline(['0:Orchard', '1:Pruning', '2:Watering', '1:Grafting', '1:Pests', '2:Aphids']);
  await untilWholeInPane('Watering');
  await host.screenshot('in-view/host-dropped.png');

  // Grafting cut and pasted under Watering: a column further still.
  await selectCard('Grafting');
  await host.clickButton('Cut node', '.map-node-toolbar');
  await selectCard('Watering');
  await host.clickButton('Paste here', '.map-node-toolbar');
  await untilOutline(['0:Orchard', '1:Pruning', '2:Watering', '3:Grafting', '1:Pests', '2:Aphids']);
  await untilWholeInPane('Grafting');
  await host.screenshot('in-view/host-pasted.png');

  const stored = databaseNodes(host.appData, smallBookId);
  assert.equal(stored.Watering.parentId, stored.Pruning.id);
  assert.equal(stored.Grafting.parentId, stored.Watering.id);
});
