// Excerpts from real PDFs in the real host (WebKitGTK under Xvfb): the LaTeX
// user guide and the xunicode symbol table, both shipped by Debian, added
// through the host's open dialog. A phrase selected with the pointer and
// given a colour becomes a card and a mark and reaches tervalon.sqlite; the
// copy button puts the quote on the display's clipboard; a selection inside
// the mark opens the excerpt's toolbar; regions drawn with the pointer and
// with the keyboard become picture cards; undo takes the last card and its
// mark away; a reload shows the rest; a quote whose 84th character is an
// emoji is stored whole, its card title cut before the emoji; an excerpt
// added in the same task as "Return home" is there on reopening; the mark of
// a phrase in the middle of a line lies on its glyphs on the canvas.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { addThenLeave, blankPoint, excerptView, phraseBox, selectEndingAt, singlePage } from '../browser/excerpt-page.mjs';
import { glyphInk } from '../browser/glyph-ink.mjs';
import { gtkTestModule } from '../prepared.mjs';
import { mouseDrag, until as waitUntil } from './harness.mjs';
import { libraryHost } from './library-flows.mjs';

const guide = '/usr/share/doc/texlive-doc/latex/base/usrguide.pdf';
// texlive-lang-cjk, which texlive-lang-chinese brings: a table of symbols, emoji among them.
const symbols = '/usr/share/doc/texlive-doc/xelatex/xecjk/xunicode-symbols.pdf';
const added = 'Added to your bookshelf. Start reading.';
const keys = { enter: '\uE007', tab: '\uE004', shift: '\uE008', down: '\uE015', right: '\uE014' };

let host;
let chooser;
const library = libraryHost('excerpts', (started) => {
  ({ host, chooser } = started);
});
const { shelf } = library;

// Pages of real documents take their time to draw on a busy machine.
const until = (what, check) => waitUntil(what, check, 120_000);
const route = (tail) => `${host.sessionRoute}${tail}`;
const run = (fn, arg) => host.execute(`return (${fn})(arguments[0]);`, [arg]);
const view = () => run(excerptView, { selector: singlePage });

async function viewBecomes(what, check) {
  try {
    return await until(what, async () => {
      const seen = await view();
      return check(seen) ? seen : null;
    });
  } catch (error) {
    throw new Error(`${error.message}: ${JSON.stringify(await view())}`);
  }
}

/** The text on the host's clipboard, read on its display by clipboard-reader.c. */
const clipboardText = () =>
  execFileSync(gtkTestModule('clipboardReader'), { encoding: 'utf8', timeout: 10_000, env: { ...process.env, DISPLAY: host.display } });

const drag = (from, to) => mouseDrag(host, from, to);

async function press(...sequence) {
  const actions = [];
  for (const key of sequence) {
    const held = Array.isArray(key) ? key : [key];
    for (const value of held) actions.push({ type: 'keyDown', value });
    for (const value of [...held].reverse()) actions.push({ type: 'keyUp', value });
  }
  await host.request('POST', route('/actions'), { actions: [{ type: 'key', id: 'keyboard', actions }] });
}

const clickButton = (name, within, options) => host.clickButton(name, within, options);

async function addBook(file) {
  const target = path.join(shelf, path.basename(file));
  copyFileSync(file, target);
  chooser.answer([`pick ${target}`]);
  await host.watchNotices();
  await host.press('.sidebar-nav button[aria-label="Add book"]');
  await host.noticeShows(added);
}

/** Waits until the single page shows page `number` drawn, with `phrase` among its text. */
async function pageShows(number, phrase) {
  const state = () =>
    host.execute(
      `const page = document.querySelector(arguments[0]);
       return { page: document.querySelector('.reader-page-input')?.value ?? null, drawn: page?.querySelector('canvas')?.width > 1,
         text: page?.querySelector('.textLayer')?.textContent ?? '' };`,
      [singlePage],
    );
  try {
    await waitUntil(`page ${number}`, async () => {
      const seen = await state();
      return seen.page === String(number) && seen.drawn && seen.text.includes(phrase);
    }, 60_000);
  } catch (error) {
    const seen = await state();
    throw new Error(`${error.message}: page ${seen.page}, drawn ${seen.drawn}, text ${JSON.stringify(seen.text.slice(0, 200))}`);
  }
}

async function goToPage(number, phrase) {
  // Typed over the field's whole text, as a reader who clicked into it would.
  await host.execute("const field = document.querySelector('.reader-page-input'); field.focus(); field.select();");
  await press(...String(number), keys.enter);
  await pageShows(number, phrase);
}

async function openBook(title) {
  await until(`the card of ${title}`, () =>
    host.execute(
      `const card = [...document.querySelectorAll('.book-card')].find((card) => card.textContent.includes(arguments[0]));
       card?.querySelector('.book-open').click();
       return !!card;`,
      [title],
    ),
  );
}

async function storedExcerpts(title) {
  const answer = await host.invoke('local_storage', { action: 'list', args: { table: 'books' } });
  assert.equal(answer.ok, true, answer.error);
  const book = answer.value.find((candidate) => candidate.title === title);
  const database = path.join(host.appData, 'tervalon.sqlite');
  const rows = execFileSync('sqlite3', ['-readonly', '-cmd', '.timeout 30000', database, `SELECT data FROM nodes WHERE book_id = '${book.id}';`], {
    encoding: 'utf8',
  });
  return rows
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line))
    .filter((node) => node.locator)
    .sort((a, b) => a.createdAt - b.createdAt);
}


const phrase = 'released in 1994';

test('a phrase selected with the pointer becomes a card, a mark and a row; copy fills the clipboard', async () => {
  await addBook(guide);
  await pageShows(1, 'for authors');
  await goToPage(2, phrase);

  const box = await run(phraseBox, { selector: singlePage, phrase });
  assert.ok(box, 'the phrase is on page 2');
  const middle = (box.top + box.bottom) / 2;
  await drag({ x: box.left + 1, y: middle }, { x: box.right - 1, y: middle });
  let seen = await viewBecomes('the selection toolbar', (state) => state.selectionToolbar);
  const quote = seen.selection.trim().replace(/\s+/g, ' ');
  assert.match(quote, /eleased in 199/);

  await clickButton('Copy selected text', '.selection-toolbar');
  await until('"Copied"', () => host.execute("return document.querySelector('.reader-copy-status')?.textContent === 'Copied';"));
  assert.equal(clipboardText(), quote);

  await clickButton('Add Green excerpt to the mind map', '.selection-toolbar');
  seen = await viewBecomes('the card and its mark', (state) => state.cards.includes(quote) && state.marks.length === 1);
  const [mark] = seen.marks;
  assert.ok(Math.abs(mark.left - box.left) < 8 && Math.abs(mark.right - box.right) < 8, 'the mark lies over the phrase');
  const [stored] = await storedExcerpts('usrguide');
  assert.equal(stored.quote, quote);
  assert.equal(stored.color, 'green');
  assert.equal(stored.locator.page, 2);

  // A selection inside the excerpt opens the excerpt's own toolbar.
  await run(() => window.getSelection().removeAllRanges());
  assert.ok(await run(phraseBox, { selector: singlePage, phrase: 'in 1994', select: true }));
  seen = await viewBecomes('the excerpt toolbar', (state) => state.excerptToolbar);
  assert.equal(seen.selectionToolbar, false);
  await run(() => window.getSelection().removeAllRanges());
});

test('regions drawn with the pointer and with the keyboard become picture cards; undo and a reload', async () => {
  const start = await run(blankPoint, { selector: singlePage, clear: 30, from: { x: 0, y: 0.55 } });
  assert.ok(start, 'the page has room away from its text');
  await drag(start, { x: start.x + 160, y: start.y + 90 });
  await viewBecomes('the region and its toolbar', (state) => state.region !== null && state.regionToolbar);
  await clickButton('Add Pink image excerpt to the mind map', '.selection-toolbar');
  await viewBecomes('the first picture card', (state) => state.imageCards.length === 1 && state.region === null);

  await host.execute('document.querySelector(arguments[0]).focus();', [singlePage]);
  await press(keys.enter);
  const first = await viewBecomes('a keyboard region', (state) => state.region !== null && state.regionToolbar);
  await press(keys.down, keys.down, keys.down, [keys.shift, keys.right]);
  assert.notEqual((await view()).region, first.region, 'the arrows move the region');
  await press(keys.tab);
  assert.equal(
    await host.execute('return document.activeElement?.getAttribute("aria-label");'),
    'Add Yellow image excerpt to the mind map',
  );
  await press(keys.enter);
  const seen = await viewBecomes('the second picture card', (state) => state.imageCards.length === 2 && state.region === null);
  assert.equal(seen.marks.filter((mark) => mark.region).length, 2);
  const pictures = (await storedExcerpts('usrguide')).filter((node) => node.image);
  assert.deepEqual(
    pictures.map((node) => [node.color, node.title, node.quote]),
    [
      ['pink', 'Image excerpt from page 2', ''],
      ['yellow', 'Image excerpt from page 2', ''],
    ],
  );
  for (const node of pictures) assert.match(node.image, /^data:image\/jpeg;base64,[A-Za-z0-9+/]+=*$/);

  await clickButton('Undo', 'body', { enabled: true });
  await viewBecomes('one picture card fewer', (state) => state.imageCards.length === 1 && state.marks.length === 2);
  await until('the row gone', async () => (await storedExcerpts('usrguide')).length === 2);

  await host.execute('location.reload();');
  await until('the library', () => host.execute('return !!document.querySelector(".book-card .book-open");'));
  await openBook('usrguide');
  await pageShows(2, phrase);
  const back = await viewBecomes('the cards and marks after a reload', (state) => state.imageCards.length === 1 && state.marks.length === 2);
  assert.deepEqual(back.marks.map((mark) => mark.region).sort(), [false, true]);
});

test('a quote whose 84th character is an emoji is stored whole; its card title stops before the emoji', async () => {
  await host.press('.map-floating-toolbar button[aria-label="Return home"]');
  await until('the library', () => host.execute('return !!document.querySelector(".app-library");'));
  await addBook(symbols);
  await pageShows(1, 'USV');
  await goToPage(43, 'SUN BEHIND CLOUD');
  const sun = '\u{1F324}';
  // A page still settling after the jump closes the toolbar of a selection
  // made meanwhile, as a redraw does; a reader would select again.
  let quote;
  for (let attempt = 1; ; attempt += 1) {
    quote = await run(selectEndingAt, { selector: singlePage, end: sun, at: 83 });
    assert.ok(quote, 'a selection that puts the emoji at the 84th character');
    assert.equal(quote.codePointAt(83), 0x1f324);
    const shown = await waitUntil('the selection toolbar', async () => (await view()).selectionToolbar, 5_000).catch(() => false);
    if (shown) break;
    if (attempt === 3) await viewBecomes('the selection toolbar', (state) => state.selectionToolbar);
  }
  await clickButton('Add Blue excerpt to the mind map', '.selection-toolbar');
  const title = `${quote.slice(0, 83)}…`;
  await viewBecomes('the card', (state) => state.cards.includes(title));
  const [stored] = await storedExcerpts('xunicode-symbols');
  assert.equal(stored.quote, quote);
  assert.equal(stored.title, title);
});

test('an excerpt added in the very task that returns home is stored, and shows as a card and a mark on reopening', async () => {
  await host.press('.map-floating-toolbar button[aria-label="Return home"]');
  await until('the library', () => host.execute('return !!document.querySelector(".app-library");'));
  await openBook('usrguide');
  await pageShows(2, phrase);
  await goToPage(1, 'for authors');
  assert.ok(await run(phraseBox, { selector: singlePage, phrase: 'for authors', select: true }));
  await viewBecomes('the selection toolbar', (state) => state.selectionToolbar);
  const quote = (await view()).selection.trim();
  await host.watchNotices();
  assert.equal(await run(addThenLeave, { color: 'Yellow', gap: 0, leave: 'home' }), true);
  await until('the library', () => host.execute('return !!document.querySelector(".app-library");'));
  await openBook('usrguide');
  await pageShows(1, 'for authors');
  await viewBecomes('the card and its mark', (state) => state.cards.includes(quote) && state.marks.length === 1);
  assert.deepEqual((await storedExcerpts('usrguide')).filter((node) => node.quote === quote).map((node) => node.color), ['yellow']);
  assert.equal(await host.noticeSeen('Could not save. Check storage space on this device.'), false);
});

test('the mark of a phrase in the middle of a line covers its glyphs on the canvas, edge for edge', async () => {
  await host.press('.map-floating-toolbar button[aria-label="Return home"]');
  await until('the library', () => host.execute('return !!document.querySelector(".app-library");'));
  await openBook('usrguide');
  await pageShows(1, 'for authors');
  await goToPage(2, phrase);
  // At 150 % the system's hinted faces put whole pixels in each glyph's
  // advance: a layer measured at another size than it is shown at ended
  // this phrase 3 px past its last glyph, and the line's end 5 px past.
  await host.execute("const field = document.querySelector('.reader-zoom-input'); field.focus(); field.select();");
  await press('1', '5', '0', keys.enter);
  const middle = 'the idea that';
  const shown = await until('the page at 150 %', async () => {
    const seen = await run(glyphInk, { selector: singlePage, phrase: middle });
    const zoom = await host.execute("return document.querySelector('.reader-zoom-input').value;");
    return zoom === '150%' && seen?.ink && !(await host.execute("return !!document.querySelector('.pdf-page-drawing');")) ? seen : null;
  });
  assert.ok(await run(phraseBox, { selector: singlePage, phrase: middle, select: true }));
  await viewBecomes('the selection toolbar', (state) => state.selectionToolbar);
  await clickButton('Add Yellow excerpt to the mind map', '.selection-toolbar');
  const seen = await viewBecomes('the mark of the phrase', (state) => state.cards.includes(middle) && state.marks.some((mark) => !mark.region && mark.top > shown.box.top - 4 && mark.bottom < shown.box.bottom + 4));
  const mark = seen.marks.find((candidate) => !candidate.region && candidate.top > shown.box.top - 4 && candidate.bottom < shown.box.bottom + 4);
  const { ink } = shown;
  assert.ok(
    Math.abs(mark.left - ink.left) <= 2 && Math.abs(mark.right - ink.right) <= 2,
    `the mark spans ${mark.left.toFixed(1)}-${mark.right.toFixed(1)} px, its glyphs ${ink.left.toFixed(1)}-${ink.right.toFixed(1)} px`,
  );
});
