// The mind map of the built browser interface in Chromium, over the real
// IndexedDB store: a book opened from its card gets its main root; topics,
// an excerpt handed to addExcerpt as a reader hands it, colours, styles, tags,
// titles, notes, cut and paste, moves, deletion, undo and redo all reach the
// store and survive a reload; the dialogs take the focus and close by Escape
// and, on a phone, by the back gesture.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchChromium, runPageScript } from './chromium.mjs';
import { untilCanvasOutline } from './canvas-sample.mjs';
import { addExcerptBeside, excerptDraft, mapBook, mapBookId, mapBookTitle, writeMapBook } from './map-sample.mjs';
import { serveFolder } from './static-server.mjs';
import { preparedBundle } from '../prepared.mjs';

const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const phoneUserAgent =
  'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0 Mobile Safari/537.36';
const excerptTitle = excerptDraft.quote;

let site;
let mapScript;

before(async () => {
  [site, mapScript] = await Promise.all([serveFolder(dist), preparedBundle('map')]);
});

after(async () => {
  await site?.close();
});

const card = (page, title) =>
  page.locator('.react-flow__node').filter({ has: page.locator('.canvas-card-body').getByText(title, { exact: true }) });

/**
 * A click on the card selects it and shows its action buttons above it. The
 * click goes to the card's top line: the toolbar of the card selected below
 * may cover the lower half of this one, as the reader sees.
 */
async function select(page, title) {
  const chosen = card(page, title).locator('.canvas-card.is-selected');
  for (let attempt = 1; ; attempt += 1) {
    await card(page, title).locator('.canvas-card-top > span').click();
    // A layout that lands between Playwright's last look and the press moves
    // the card from under the pointer; the press then reaches the canvas, as
    // a reader's would, and the reader clicks again.
    const selected = await chosen
      .waitFor({ timeout: 30_000 })
      .then(() => page.locator('.map-node-toolbar:not([style*="hidden"])').waitFor({ timeout: 30_000 }))
      .then(() => true, () => false);
    if (selected) return;
    if (attempt === 3) throw new Error(`the card ${title} stays unselected after three clicks`);
    console.error(`the click on ${title} selected nothing`);
  }
}
const act = (page, label) => page.locator('.map-node-toolbar').getByRole('button', { name: label, exact: true }).click();
const focusedLabel = (page) => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.tagName);

async function answerPrompt(page, message, text) {
  const dialog = page.getByRole('dialog', { name: message });
  await dialog.getByRole('textbox').fill(text);
  await dialog.getByRole('button', { name: 'Save' }).click();
  await dialog.waitFor({ state: 'detached' });
}

const untilOutline = untilCanvasOutline;

async function withMapScript(page) {
  await runPageScript(page, mapScript);
}

/** The stored nodes by title, as the store lists them. */
async function storedByTitle(page) {
  await withMapScript(page);
  const nodes = await page.evaluate((id) => window.tervalonMap.listNodes(id), mapBookId);
  return Object.fromEntries(nodes.map((node) => [node.title, node]));
}

async function openBookFromCard(page) {
  await page.locator('.book-card .book-open').first().click();
  await page.locator('.react-flow__node').first().waitFor();
}

async function startWithBook(page) {
  await page.goto(`${site.origin}/`);
  await page.locator('.app').waitFor();
  await withMapScript(page);
  await page.evaluate(writeMapBook, mapBook());
  await page.reload();
  await page.locator('.book-card').first().waitFor();
}

test('a map is built, edited, undone and redone, and reads back the same after a reload', async () => {
  const browser = await launchChromium({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
  try {
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    await startWithBook(page);
    await openBookFromCard(page);
    await untilOutline(page, [`0:${mapBookTitle}`]);
    const undo = page.getByRole('button', { name: 'Undo', exact: true });
    const redo = page.getByRole('button', { name: 'Redo', exact: true });
    assert.deepEqual([await undo.isDisabled(), await redo.isDisabled()], [true, true]);

    // Two topics from the toolbar, each retitled through the prompt.
    await page.getByRole('button', { name: 'Add topic' }).click();
    await page.getByRole('status').filter({ hasText: 'Topic created.' }).waitFor();
    await select(page, 'New topic');
    await act(page, 'Edit title');
    await answerPrompt(page, 'Node title', 'Seeds');
    await select(page, mapBookTitle);
    await page.getByRole('button', { name: 'Add topic' }).click();
    await untilOutline(page, [`0:${mapBookTitle}`, '1:Seeds', '1:New topic']);
    await select(page, 'New topic');
    await act(page, 'Edit title');
    await answerPrompt(page, 'Node title', '  Soil  ');
    await untilOutline(page, [`0:${mapBookTitle}`, '1:Seeds', '1:Soil']);

    // A reader's excerpt draft, beside the selected card; opening the book again shows it and creates nothing.
    await withMapScript(page);
    assert.equal(await page.evaluate(addExcerptBeside, { bookId: mapBookId, title: 'Seeds', draft: excerptDraft }), excerptTitle);
    await page.getByRole('button', { name: 'Return home' }).first().click();
    await openBookFromCard(page);
    await untilOutline(page, [`0:${mapBookTitle}`, '1:Seeds', '1:Soil', `1:${excerptTitle}`]);

    // Colour from the palette (it opens on the card's own colour), then a style; Escape closes it.
    await select(page, excerptTitle);
    await act(page, 'Color palette');
    const palette = page.getByRole('dialog', { name: 'Color palette' });
    await palette.waitFor();
    assert.equal(await focusedLabel(page), 'Green');
    await palette.getByRole('button', { name: 'Orange' }).click();
    await palette.waitFor({ state: 'detached' });
    await act(page, 'Color palette');
    assert.equal(await focusedLabel(page), 'Orange');
    await palette.getByRole('button', { name: 'Underline only' }).click();
    await page.waitForFunction(() =>
      document.querySelector('.palette-style[title="Underline only"]')?.getAttribute('aria-pressed') === 'true',
    );
    await page.keyboard.press('Escape');
    await palette.waitFor({ state: 'detached' });
    let stored = await storedByTitle(page);
    assert.equal(stored[excerptTitle].color, 'orange');
    assert.equal(stored[excerptTitle].highlightStyle, 'underline');

    // Tags and a note.
    await select(page, 'Soil');
    await act(page, 'Edit tags');
    await answerPrompt(page, 'Tags, separated by commas', 'compost, beds，autumn, ,');
    await card(page, 'Soil').locator('.canvas-card-tags span', { hasText: '#autumn' }).waitFor();
    await act(page, 'Edit note');
    const note = page.getByRole('dialog', { name: 'Edit node note' });
    assert.equal(await focusedLabel(page), 'Note content');
    await note.getByRole('textbox', { name: 'Note content' }).fill('  Turn the beds monthly.  ');
    await note.getByRole('button', { name: 'Save note' }).click();
    await card(page, 'Soil').locator('.canvas-card-note', { hasText: 'Turn the beds monthly.' }).waitFor();

    // Cut the excerpt, refuse nothing, paste it under Soil.
    await select(page, excerptTitle);
    await act(page, 'Cut node');
    await page.getByRole('status').filter({ hasText: 'Node cut. Choose a destination and paste.' }).waitFor();
    await select(page, 'Soil');
    await act(page, 'Paste here');
    await untilOutline(page, [`0:${mapBookTitle}`, '1:Seeds', '1:Soil', `2:${excerptTitle}`]);

    // Move through the node menu: it takes the focus, Escape closes it, a target moves the card.
    await page.getByRole('button', { name: 'Edit Soil' }).click();
    const menu = page.getByRole('dialog', { name: 'Organize node' });
    assert.equal(await menu.evaluate((box) => box.contains(document.activeElement)), true);
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Edit Seeds' }).click();
    await menu.locator('.target-list').getByRole('button', { name: 'Soil', exact: true }).click();
    await page.getByRole('status').filter({ hasText: 'Node moved.' }).waitFor();
    await untilOutline(page, [`0:${mapBookTitle}`, '1:Soil', `2:${excerptTitle}`, '2:Seeds']);

    // Delete, then undo and redo it.
    await select(page, 'Seeds');
    await act(page, 'Delete node');
    const afterDelete = [`0:${mapBookTitle}`, '1:Soil', `2:${excerptTitle}`];
    await untilOutline(page, afterDelete);
    await undo.click();
    await untilOutline(page, [...afterDelete, '2:Seeds']);
    // The outline shows the undone card before the undo's write ends; Redo comes with the write.
    await page.getByRole('button', { name: 'Redo', exact: true, disabled: false }).waitFor();
    await redo.click();
    await untilOutline(page, afterDelete);
    await undo.click();
    const final = [...afterDelete, '2:Seeds'];
    await untilOutline(page, final);

    stored = await storedByTitle(page);
    assert.deepEqual(Object.keys(stored).sort(), [mapBookTitle, 'Seeds', 'Soil', excerptTitle].sort());
    assert.deepEqual(stored.Soil.tags, ['compost', 'beds', 'autumn']);
    assert.equal(stored.Soil.note, 'Turn the beds monthly.');
    assert.equal(stored[excerptTitle].parentId, stored.Soil.id);
    assert.equal(stored.Seeds.parentId, stored.Soil.id);
    assert.deepEqual(stored[excerptTitle].locator, excerptDraft.locator);

    await page.reload();
    await page.locator('.book-card').first().waitFor();
    await openBookFromCard(page);
    await untilOutline(page, final);
    assert.deepEqual(await storedByTitle(page), stored);
  } finally {
    await browser.close();
  }
});

test('on a phone the back gesture closes the palette, the note dialog and the node menu, then leaves the book', async () => {
  const browser = await launchChromium({
    viewport: { width: 390, height: 800 },
    userAgent: phoneUserAgent,
    isMobile: true,
    hasTouch: true,
    locale: 'en-US',
  });
  try {
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    await startWithBook(page);
    await page.locator('.book-card .book-open').first().click();
    await page.getByRole('tab', { name: 'Map' }).click();
    await card(page, mapBookTitle).waitFor();
    await select(page, mapBookTitle);

    const back = async () => {
      // Back actions closer together than half a second count once: wait
      // until the page's clock, which the app reads, is that far past the last one.
      await page.waitForFunction(() => !(Date.now() - (window.__tervalonLastBack ?? Number.NEGATIVE_INFINITY) < 500));
      await page.evaluate(() => {
        const touch = (x, y) => new Touch({ identifier: 1, target: document.body, clientX: x, clientY: y });
        document.body.dispatchEvent(new TouchEvent('touchstart', { bubbles: true, touches: [touch(6, 300)], changedTouches: [touch(6, 300)] }));
        document.body.dispatchEvent(new TouchEvent('touchend', { bubbles: true, touches: [], changedTouches: [touch(130, 312)] }));
        window.__tervalonLastBack = Date.now();
      });
    };

    await act(page, 'Color palette');
    const palette = page.getByRole('dialog', { name: 'Color palette' });
    await palette.waitFor();
    await back();
    await palette.waitFor({ state: 'detached' });

    await act(page, 'Edit note');
    const note = page.getByRole('dialog', { name: 'Edit node note' });
    await note.waitFor();
    await back();
    await note.waitFor({ state: 'detached' });

    await page.getByRole('button', { name: `Edit ${mapBookTitle}` }).click();
    const menu = page.getByRole('dialog', { name: 'Organize node' });
    await menu.waitFor();
    await back();
    await menu.waitFor({ state: 'detached' });
    assert.equal(await page.locator('#root .app').getAttribute('class'), 'app app-reading');

    await back();
    await page.locator('.app.app-library').waitFor();
  } finally {
    await browser.close();
  }
});
