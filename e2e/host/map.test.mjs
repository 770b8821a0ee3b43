// The mind map in the real host over the native store: a book opened from its
// card gets its main root; topics, an excerpt handed to addExcerpt as a reader
// hands it, a colour and a style, tags, a title, a note, cut and paste, a move,
// a deletion, undo and redo reach tervalon.sqlite; a reload shows the same map,
// and the database file holds it.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { canvasOutline } from '../browser/canvas-sample.mjs';
import { addExcerptBeside, excerptDraft, mapBook, mapBookId, mapBookTitle, writeMapBook } from '../browser/map-sample.mjs';
import { hostBinary, placeScript, startHost, until } from './harness.mjs';
import { runInPage as runInPageWith } from './library-flows.mjs';
import { databaseNodes } from './mapDatabase.mjs';
import { preparedBundle } from '../prepared.mjs';

const enter = '\uE007';
const escape = '\uE00C';
const end = '\uE010';
const excerptTitle = excerptDraft.quote;

let host;
let mapScript;

const webdriver = {
  press: (key) =>
    host.request('POST', `${host.sessionRoute}/actions`, {
      actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
    }),
};

const clickButton = (name, within, options) => host.clickButton(name, within, options);

const outline = () => host.execute(`return (${canvasOutline})();`);

async function untilOutline(expected) {
  await until(`the outline ${expected.join(' | ')}`, async () => JSON.stringify(await outline()) === JSON.stringify(expected));
}

/**
 * A click on the card selects it and shows its action buttons above it. The
 * click goes to the card's top line: the toolbar of a card selected below may
 * cover the lower half of this one, as the reader sees.
 */
async function select(title) {
  for (let attempt = 1; ; attempt += 1) {
    const marked = await host.execute(
      `const title = arguments[0];
       const text = [...document.querySelectorAll('.canvas-card-body')].find((body) => body.textContent === title);
       if (!text) return false;
       document.querySelector('[data-e2e-card]')?.removeAttribute('data-e2e-card');
       text.closest('.canvas-card').querySelector('.canvas-card-top > span').setAttribute('data-e2e-card', '');
       return true;`,
      [title],
    );
    assert.ok(marked, `no card ${title}`);
    // A card shows once the canvas has measured it; after an edit the map may
    // be laid out again once more, so the click waits until the card stays put.
    await until(`the card ${title} to show`, () =>
      host.execute("return document.querySelector('[data-e2e-card]').closest('.react-flow__node').style.visibility === 'visible';"),
    );
    let place = null;
    await until(`the card ${title} to stay put`, async () => {
      await new Promise((resolve) => setTimeout(resolve, 150));
      const now = await host.execute(placeScript, ['[data-e2e-card]']);
      const still = now === place;
      place = now;
      return still;
    });
    const target = await host.element('[data-e2e-card]');
    await host.clickElement(target);
    // A layout that lands between the last look and the click moves the card
    // from under the pointer; the press then reaches the canvas, as a
    // reader's would, and the reader clicks again.
    const chosen = await until(`the card ${title} selected`, () => host.execute(selectedScript, [title]), 30_000).catch(() => false);
    if (chosen) return;
    if (attempt === 3) throw new Error(`the card ${title} stays unselected after three clicks`);
    console.error(`the click on ${title} selected nothing: ${await host.execute(missScript)}`);
  }
}

/** Whether the card titled `arguments[0]` is the selected one and its toolbar is placed. */
const selectedScript = `const body = [...document.querySelectorAll('.canvas-card.is-selected .canvas-card-body')];
  const toolbar = document.querySelector('.map-node-toolbar');
  return body.some((element) => element.textContent === arguments[0]) && toolbar !== null && toolbar.style.visibility !== 'hidden';`;

/** What lies under the marked element's centre now, and where it is. */
const missScript = `const element = document.querySelector('[data-e2e-card]');
  if (!element) return 'the card is gone';
  const box = element.getBoundingClientRect();
  const top = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
  return JSON.stringify({ box, under: top && (top.className || top.tagName), dialogs: document.querySelectorAll('[role="dialog"]').length });`;

// The floating toolbar follows the selected card once the canvas has drawn it.
async function act(label) {
  await until(`the toolbar's ${label}`, () =>
    host.execute(
      `return [...document.querySelectorAll('.map-node-toolbar button')].some((b) => b.getAttribute('aria-label') === arguments[0]);`,
      [label],
    ),
  );
  await clickButton(label, '.map-node-toolbar');
}

async function answerPrompt(text) {
  const field = await until('the prompt', () => host.element('#app-dialog-title ~ form input').catch(() => null));
  await host.replaceText(field, `${text}${enter}`);
  await until('the prompt to close', async () => !(await host.execute("return document.querySelector('#app-dialog-title') !== null;")));
}

const isOpen = (name) =>
  host.execute(
    `return [...document.querySelectorAll('[role="dialog"]')].some((box) =>
       box.getAttribute('aria-label') === arguments[0] ||
       document.getElementById(box.getAttribute('aria-labelledby') ?? '')?.textContent === arguments[0]);`,
    [name],
  );

const runInPage = (fn, arg) => runInPageWith(host, mapScript, fn, arg);

async function openBookFromCard() {
  await until('the book card', () => host.execute("return document.querySelector('.book-card .book-open') !== null;"));
  const open = await host.element('.book-card .book-open');
  await host.clickElement(open);
  await until('the map', () => host.execute("return document.querySelector('.react-flow__node') !== null;"));
  // The whole workspace for the map, as the divider's End key gives it, so every card is in view.
  await host.execute("document.querySelector('.workspace-divider').focus();");
  await webdriver.press(end);
  await until('the map alone', () => host.execute("return document.querySelector('.workspace.workspace-map') !== null;"));
}

before(async () => {
  assert.ok(existsSync(hostBinary), `the host executable is missing: ${hostBinary}`);
  [host, mapScript] = await Promise.all([startHost(), preparedBundle('map')]);
  await host.waitForPage();
  await until('the application', () => host.execute("return document.querySelector('.app') !== null;"));
  await runInPage(writeMapBook, mapBook());
  await host.request('POST', `${host.sessionRoute}/refresh`, {});
});

after(async () => {
  await host?.stop();
});

test('the map is built, edited, undone and redone in the host, and tervalon.sqlite holds it', async () => {
  await openBookFromCard();
  await untilOutline([`0:${mapBookTitle}`]);

  await clickButton('Add topic');
  await untilOutline([`0:${mapBookTitle}`, '1:New topic']);
  await select('New topic');
  await act('Edit title');
  await answerPrompt('Seeds');
  await select(mapBookTitle);
  await clickButton('Add topic');
  await untilOutline([`0:${mapBookTitle}`, '1:Seeds', '1:New topic']);
  await select('New topic');
  await act('Edit title');
  await answerPrompt('Soil');

  assert.equal(await runInPage(addExcerptBeside, { bookId: mapBookId, title: 'Seeds', draft: excerptDraft }), excerptTitle);
  await clickButton('Return home');
  await openBookFromCard();
  await untilOutline([`0:${mapBookTitle}`, '1:Seeds', '1:Soil', `1:${excerptTitle}`]);

  await select(excerptTitle);
  await act('Color palette');
  await until('the palette', () => isOpen('Color palette'));
  await clickButton('Orange', '.palette-panel');
  await until('the palette to close', async () => !(await isOpen('Color palette')));
  await act('Color palette');
  await until('the palette', () => isOpen('Color palette'));
  await clickButton('Underline only', '.palette-panel');
  await until('the style', async () => databaseNodes(host.appData, mapBookId)[excerptTitle]?.highlightStyle === 'underline');
  await webdriver.press(escape);
  await until('the palette to close', async () => !(await isOpen('Color palette')));

  await select('Soil');
  await act('Edit tags');
  await answerPrompt('compost, beds，autumn');
  await act('Edit note');
  await until('the note dialog', () => isOpen('Edit node note'));
  const note = await host.element('.note-dialog textarea');
  await host.typeInElement(note, 'Turn the beds monthly.');
  await clickButton('Save note');
  await until('the note', () => host.execute("return document.querySelector('.canvas-card-note')?.textContent ?? null;"));

  await select(excerptTitle);
  await act('Cut node');
  await select('Soil');
  await act('Paste here');
  await untilOutline([`0:${mapBookTitle}`, '1:Seeds', '1:Soil', `2:${excerptTitle}`]);

  await clickButton('Edit Seeds');
  await until('the node menu', () => isOpen('Organize node'));
  await clickButton('Soil', '.target-list');
  await untilOutline([`0:${mapBookTitle}`, '1:Soil', `2:${excerptTitle}`, '2:Seeds']);

  await select('Seeds');
  await act('Delete node');
  const afterDelete = [`0:${mapBookTitle}`, '1:Soil', `2:${excerptTitle}`];
  await untilOutline(afterDelete);
  await clickButton('Undo', 'body', { enabled: true });
  await untilOutline([...afterDelete, '2:Seeds']);
  await clickButton('Redo', 'body', { enabled: true });
  await untilOutline(afterDelete);
  await clickButton('Undo', 'body', { enabled: true });
  const final = [...afterDelete, '2:Seeds'];
  await untilOutline(final);

  const stored = await until('the database file', () => {
    const nodes = databaseNodes(host.appData, mapBookId);
    return nodes.Seeds ? nodes : null;
  });
  assert.deepEqual(Object.keys(stored).sort(), [mapBookTitle, 'Seeds', 'Soil', excerptTitle].sort());
  assert.equal(stored[excerptTitle].color, 'orange');
  assert.equal(stored[excerptTitle].highlightStyle, 'underline');
  assert.deepEqual(stored[excerptTitle].locator, excerptDraft.locator);
  assert.equal(stored[excerptTitle].parentId, stored.Soil.id);
  assert.equal(stored.Seeds.parentId, stored.Soil.id);
  assert.deepEqual(stored.Soil.tags, ['compost', 'beds', 'autumn']);
  assert.equal(stored.Soil.note, 'Turn the beds monthly.');
  assert.equal(stored[mapBookTitle].parentId, null);

  await host.request('POST', `${host.sessionRoute}/refresh`, {});
  await openBookFromCard();
  await untilOutline(final);
  assert.deepEqual(databaseNodes(host.appData, mapBookId), stored);
});
