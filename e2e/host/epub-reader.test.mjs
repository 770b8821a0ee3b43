// The EPUB reader in the real host, on EPUBs that pandoc made from Debian's
// books: a book added through the GTK open dialog opens in a frame that the
// bridge does not reach; pages turn by button and key, the text size follows;
// a mouse drag makes a text excerpt and a tap on its mark opens it; a change
// of the text size keeps the marks on their text and the page on its place,
// and no line spills onto the pages beside its own, nor is a word of a table
// cut where the table runs over a page break; a mark over a line break
// leaves no gap where the next line begins with inline code; regions
// by mouse and keyboard become image excerpts, the last one whole in the map
// pane once its picture has made it taller; a card jumps back and the
// place read last comes back after reopening; an Arabic book reads right to
// left; a manual as Debian ships it (its mimetype entry late, its style
// sheets naming their own files) opens with its sheets and follows its links. A hand-made hostile EPUB runs no script, loads nothing and goes
// nowhere while read and captured, and the host itself refuses a frame that
// would load an outside page; nor do chapters shaped so that their own policy
// is not taken, whatever they ask for. Screenshots go to $TERVALON_SHOTS (default e2e/output).
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import {
  bookElementBox,
  bookFrameState,
  bookPageLaidOut,
  compareCfi,
  lineStartCode,
  linkedSheets,
  markLineGaps,
  phraseBox,
  shownChapter,
  shownWords,
  tableWords,
} from '../fixtures/epub-page.mjs';
import { checkLinesWithinPages, checkTextSizeKeepsPlace } from '../fixtures/epub-text-size.mjs';
import { epubWaits } from '../fixtures/epub-waits.mjs';
import { wholeInPane } from '../browser/canvas-sample.mjs';
import { hostileEpub, hostileLead, shapedChapters, shapedHostileEpub, startLeakWatch } from '../fixtures/hostile-epub.mjs';
import { mouseDrag, outputDir, until } from './harness.mjs';
import { libraryHost } from './library-flows.mjs';

const shots = process.env.TERVALON_SHOTS ?? outputDir;
const phrase = 'dominated by two large software collections';

let documents;
let host;
let chooser;
const library = libraryHost('epub', (started) => {
  ({ host, chooser, documents } = started);
  mkdirSync(shots, { recursive: true });
  for (const name of ['figures-and-notes.epub', 'handbook-arabic.epub', 'debian-reference-epub2.epub', 'long-table.epub', 'packaging-guide.epub']) {
    copyFileSync(documents.path(name), path.join(shelf, name));
  }
});
const { shelf } = library;

/** Runs a page-side helper of epub-page.mjs in the page. */
const run = (fn, ...args) => host.execute(`return (${fn})(...arguments);`, args);
const route = (suffix) => `${host.sessionRoute}${suffix}`;

const shoot = (name) => host.screenshotTo(path.join(shots, `host-${name}.png`));

async function keys(...values) {
  for (const value of values) {
    const down = value.map ? value : [value];
    await host.request('POST', route('/actions'), {
      actions: [
        {
          type: 'key',
          id: 'keyboard',
          actions: [...down.map((key) => ({ type: 'keyDown', value: key })), ...down.reverse().map((key) => ({ type: 'keyUp', value: key }))],
        },
      ],
    });
  }
}
const ArrowRight = '\uE014';
const ArrowLeft = '\uE012';
const ArrowDown = '\uE015';
const Shift = '\uE008';
const Enter = '\uE007';
const Tab = '\uE004';
const Escape = '\uE00C';

const drag = (from, to) => mouseDrag(host, from, to, { steps: 6, stepMs: 30, firstMs: 30 });

const click = (at) => drag(at, at);

const shows = (selector) => host.execute('return !!document.querySelector(arguments[0]);', [selector]);
const pressButton = (selector) => host.press(selector);

async function addBook(name) {
  chooser.answer([`pick ${path.join(shelf, name)}`]);
  const seen = chooser.reports().length;
  await pressButton('.sidebar-nav button[aria-label="Add book"]');
  await chooser.nextReport(seen);
  // The first book after the host starts also waits for the reader's code to load.
  await until(`the reader of ${name}`, () => shows('.epub-region-overlay'), 120_000);
}

/** Opens the library's book whose card names `title`, and waits for its reader. */
async function openFromLibrary(title) {
  await host.execute(
    `[...document.querySelectorAll('.book-card')].find((card) => card.textContent.includes(arguments[0])).querySelector('.book-open').click();`,
    [title],
  );
  await until('the reopened reader', () => shows('.epub-region-overlay'));
}

async function returnHome() {
  await pressButton('.map-floating-toolbar button[aria-label="Return home"]');
  await until('the library', () => shows('.app-library'));
}

const waits = epubWaits({
  run,
  until,
  laidOut: () => host.executeAsync(`(${bookPageLaidOut})().then(arguments[0]);`),
});
const { pageLaidOut, turnPage, pageTo: pageWith, textSizeReaches } = waits;
const pageTo = (text) => pageWith(text, () => keys(ArrowRight));

const imageCards = () => host.execute("return document.querySelectorAll('.canvas-card img').length;");

/** Page-side: every card image has loaded and no two cards of the map overlap. */
const cardsApart = `
  if (![...document.querySelectorAll('.canvas-card-image')].every((image) => image.complete)) return false;
  const boxes = [...document.querySelectorAll('.canvas-card')].map((card) => card.getBoundingClientRect());
  return boxes.every((a, i) => boxes.every((b, j) => j <= i || a.bottom <= b.top || b.bottom <= a.top || a.right <= b.left || b.right <= a.left));`;

/** Page-side: the boxes of the selected card and of the map pane. */
const selectedInPane = `
  const card = document.querySelector('.canvas-card.is-selected')?.closest('.react-flow__node');
  const pane = document.querySelector('.react-flow');
  if (!card || !pane) return null;
  const box = (element) => {
    const { left, top, right, bottom } = element.getBoundingClientRect();
    return { left, top, right, bottom };
  };
  return { card: box(card), pane: box(pane) };`;

async function imageCardAfter(count) {
  await until('an image card', async () => (await imageCards()) > count || (await shows('.reader-message')), 40_000);
  assert.deepEqual(await host.execute("return [...document.querySelectorAll('.reader-message')].map((m) => m.textContent);"), []);
}

async function viewSource(text) {
  await host.execute(
    `const card = [...document.querySelectorAll('.canvas-card')].find((item) => item.textContent.includes(arguments[0]));
     card.querySelector('.canvas-card-source button').click();`,
    [text],
  );
}

/**
 * Resolves once the host has decided every navigation the page asked about
 * before: it answers the web process's questions in the order they come, at
 * once, so a frame of the app's own that loads after them shows that each
 * earlier one has been decided. A refused one leaves no other trace (its
 * frame fires no load and keeps its document). The frame starts after a
 * task's turn, so a location change just set (which the engine starts from a
 * timer) has asked first.
 */
async function navigationsDecided() {
  const shown = await host.executeAsync(`const done = arguments[0];
    setTimeout(() => {
      const frame = document.createElement('iframe');
      frame.style.cssText = 'position: absolute; width: 0; height: 0; border: 0; visibility: hidden';
      frame.addEventListener('load', () => {
        const address = frame.contentWindow.location.href;
        frame.remove();
        done(address);
      }, { once: true });
      frame.src = 'tervalon://localhost/licenses-native.txt';
      document.body.append(frame);
    }, 0);`);
  assert.equal(shown, 'tervalon://localhost/licenses-native.txt');
}

/** The places a bridge call stores as reading positions. */
function storedPositions(call) {
  return [...(call.body ?? '').matchAll(/position\\?":\\?"(epubcfi\([^"\\]*\))/g)].map((found) => found[1]);
}

/** The reading position stored for the book of these tests (named after its file). */
async function storedPlace() {
  const books = await host.invoke('local_storage', { action: 'list', args: { table: 'books' } });
  return books.value.find((book) => book.title === 'figures-and-notes')?.position ?? null;
}

/** Where the image excerpt was made, as stored. */
async function imageExcerptPlace() {
  const books = await host.invoke('local_storage', { action: 'list', args: { table: 'books' } });
  for (const book of books.value) {
    const nodes = await host.invoke('local_storage', { action: 'list', args: { table: 'nodes', bookId: book.id } });
    const excerpt = nodes.value.find((node) => node.image && node.locator?.kind === 'epub');
    if (excerpt) return excerpt.locator.cfi;
  }
  throw new Error('no image excerpt is stored');
}

const toolbarShows = (name) => until(`the toolbar "${name}"`, () => shows(`[role=toolbar][aria-label="${name}"]`));


test('an EPUB opens in a frame the bridge does not reach, turns pages and sizes its text', async () => {
  await addBook('figures-and-notes.epub');
  // The reader shows before its engine has made the book's frame.
  await pageLaidOut('the first page laid out');
  const state = await run(bookFrameState);
  assert.equal(state.sandbox, 'allow-same-origin');
  assert.equal(state.address, 'about:srcdoc');
  assert.equal(state.policy, 'Content-Security-Policy');
  assert.equal(state.frameBridge, 'undefined');
  const first = await run(shownWords);
  await turnPage(() => pressButton('.reader-toolbar button[aria-label="Next page"]'));
  assert.notEqual(await run(shownWords), first);
  await turnPage(() => keys(ArrowLeft));
  assert.equal(await run(shownWords), first);
  await pageTo(phrase);
  const base = (await run(bookFrameState)).fontSize;
  for (let step = 0; step < 3; step += 1) await pressButton('.reader-toolbar button[aria-label="Increase text size"]');
  await textSizeReaches(`130% of ${base} px`, (larger) => Math.abs(larger / base - 1.3) < 0.05);
  await shoot('figures-130');
  for (let step = 0; step < 3; step += 1) await keys('-');
  await textSizeReaches(`${base} px again`, (size) => size === base);
});

test('a mouse drag makes a text excerpt, and a tap on its mark opens it', async () => {
  const box = await pageTo(phrase);
  await drag({ x: box.left + 1, y: box.middle }, { x: box.right - 1, y: box.lastMiddle });
  await toolbarShows('Selected-text actions');
  await pressButton('[aria-label="Selected-text actions"] button[aria-label="Add Green excerpt to the mind map"]');
  await until('the excerpt card', () =>
    host.execute("return [...document.querySelectorAll('.canvas-card')].some((card) => card.textContent.includes(arguments[0]));", [phrase]),
  );
  await until('the mark', () => shows('.epub-stage .tervalon-highlight'));
  const again = await run(phraseBox, phrase);
  await click({ x: (again.left + again.right) / 2, y: again.middle });
  await toolbarShows('Existing-excerpt actions');
  await shoot('text-excerpt');
  await keys(Escape);
});

/** What the shared text size checks drive the page with. */
const sizing = () => ({
  ...waits,
  storedPlace,
  shoot,
  press: (name) => pressButton(`.reader-toolbar button[aria-label="${name}"]`),
  key: (name) => keys({ ArrowRight, ArrowLeft }[name]),
});

test('after A+ and A− the marks lie on their text, the page keeps its place, and the next page follows in the chapter', async () => {
  await checkTextSizeKeepsPlace(sizing(), phrase);
});

test('regions by mouse and by keyboard become image excerpts', async () => {
  await pageTo(phrase);
  const heading = await run(bookElementBox, 'h1, h2, h3');
  const start = { x: heading.right - 20, y: heading.top + 4 };
  const images = await imageCards();
  await drag(start, { x: start.x - 260, y: start.y + 160 });
  await toolbarShows('Selected-region actions');
  await pressButton('[aria-label="Selected-region actions"] button[aria-label="Add Blue image excerpt to the mind map"]');
  await imageCardAfter(images);

  await host.execute("document.querySelector('.epub-region-overlay').focus();");
  await keys(Enter, ArrowDown, [Shift, ArrowRight], Tab);
  const focused = await host.execute('return document.activeElement?.getAttribute("aria-label");');
  assert.match(focused ?? '', /image excerpt to the mind map$/);
  await keys(Enter);
  await imageCardAfter(images + 1);
  // An image card grows once its image has loaded: the map must make room for it.
  await until('every card image loaded, and no card lying on another', () => host.execute(cardsApart));
  // The new card was brought into view before its picture made it taller: it is brought in again, whole.
  await until('the new image card whole in the map pane', async () => wholeInPane(await host.execute(selectedInPane))).catch(
    async (error) => {
      throw new Error(`${error.message}: ${JSON.stringify(await host.execute(selectedInPane))}`);
    },
  );
  await shoot('regions');
});

test('a card jumps back to its excerpt, and the place read last comes back after reopening', async () => {
  for (let step = 0; step < 3; step += 1) await turnPage(() => keys(ArrowRight));
  assert.equal(await run(phraseBox, phrase), null);
  await viewSource(phrase);
  await until('the excerpt shown again', () => run(phraseBox, phrase));
  await viewSource('Image excerpt');
  await until('the region of the image excerpt', () => shows('.epub-region-highlight .reader-region'));
  await shoot('image-jump');

  // The place read last is the page after the image excerpt's: once it shows,
  // wait until the app has stored it, as the reopening reads it from there.
  const excerpt = await imageExcerptPlace();
  await host.watchCalls();
  await turnPage(() => keys(ArrowRight));
  const place = await run(shownWords);
  await until('the place of the turned page stored', async () =>
    (await host.calls()).some((call) => call.answered && storedPositions(call).some((position) => compareCfi(position, excerpt) >= 0)),
  );
  await returnHome();
  await openFromLibrary('figures-and-notes');
  await until('the place read last', async () => (await run(shownWords)) === place, 60_000);
  await returnHome();
});

test('at the largest text size no line of a chapter is drawn over the pages beside its own', async () => {
  await openFromLibrary('figures-and-notes');
  await checkLinesWithinPages(sizing());
  await returnHome();
});

test('a mark across a line break leaves no gap where the next line begins with inline code', async () => {
  await openFromLibrary('figures-and-notes');
  let place = await run(lineStartCode);
  for (let turn = 0; !place && turn < 40; turn += 1) {
    await turnPage(() => keys(ArrowRight));
    place = await run(lineStartCode);
  }
  assert.ok(place, 'no line of the chapter begins with inline code');
  await drag(place.from, place.to);
  await toolbarShows('Selected-text actions');
  const marks = await host.execute("return document.querySelectorAll('.epub-stage g.tervalon-highlight').length;");
  await pressButton('[aria-label="Selected-text actions"] button[aria-label="Add Green excerpt to the mind map"]');
  await until('the new mark', async () => (await host.execute("return document.querySelectorAll('.epub-stage g.tervalon-highlight').length;")) > marks);
  await shoot('mark-over-code');
  const gaps = await run(markLineGaps, marks);
  assert.ok(gaps.length > 0, 'the mark lies on one line');
  assert.ok(gaps.every((gap) => gap <= 0.5), `gaps between the mark's lines: ${gaps} px`);
  await returnHome();
});

test('an Arabic book reads right to left, and an EPUB 2 opens and says a link to a page it does not hold leads nowhere', async () => {
  await addBook('handbook-arabic.epub');
  await pageLaidOut('the first page laid out');
  assert.equal((await run(bookFrameState)).direction, 'rtl');
  const first = await run(shownWords);
  await turnPage(() => keys(ArrowRight));
  assert.notEqual(await run(shownWords), first);
  await shoot('arabic');
  await returnHome();
  await addBook('debian-reference-epub2.epub');
  // The converter kept the pages' links to the web pages they came from, which the book does not hold.
  await pageTo('Preface');
  await click(await until('the "Prev" link to the web index', () => run(bookElementBox, 'a[href="index.en.html"]')));
  await until('the hint that the page is not in the book', () =>
    host.execute("return document.querySelector('.reader-hint')?.textContent.startsWith(arguments[0]) ?? false;", [
      'This link leads to a page that is not in the book.',
    ]),
  );
  await pressButton('.reader-hint button');
  await pageTo('broad overview');
  await shoot('epub2');
  await returnHome();
});

test('a table that runs over a page break keeps its words whole', async () => {
  if (!(await shows('.app-library'))) await returnHome();
  await addBook('long-table.epub');
  await pageTo('What the license says');
  await shoot('long-table');
  const table = await run(tableWords);
  assert.ok(table.pieces > 1, `the table lies on ${table.pieces} page(s)`);
  assert.deepEqual(table.cut, [], 'words of the table cut over lines');
  assert.equal(table.wide, false, 'the table was taken as wider than its page');
  await returnHome();
});

test('a book as Debian ships it, its mimetype entry late and its sheets naming their own files, opens with its sheets and follows its links', async () => {
  if (!(await shows('.app-library'))) await returnHome();
  await addBook('packaging-guide.epub');
  await pageTo('Ubuntu Packaging Guide');
  const sheets = await run(linkedSheets);
  assert.ok(sheets.length > 0 && sheets.every((sheet) => sheet.href.startsWith('blob:') && sheet.rules > 0), JSON.stringify(sheets));
  await shoot('packaging-guide');
  // The guide's "next" link shows the next chapter; the chapter's frame never goes there itself.
  const chapter = await run(shownChapter);
  await click(await until('the "next" link', () => run(bookElementBox, 'a[accesskey="N"]')));
  await until('the next chapter', async () => (await run(shownChapter)) !== chapter && (await run(shownWords)).includes('Introduction to Ubuntu Development'));
  assert.equal((await run(bookFrameState)).address, 'about:srcdoc');
  await returnHome();
});

test('a hostile EPUB runs no script, loads nothing and goes nowhere, and the host refuses frames that leave the app', async () => {
  const { requests, origin, close } = await startLeakWatch();
  try {
    writeFileSync(path.join(shelf, 'hostile.epub'), hostileEpub(origin));
    await addBook('hostile.epub');
    await until('the hostile chapter', () => run(phraseBox, hostileLead));
    // Each press is measured and made once the page has handled the one before
    // and drawn what it showed (the first one shows the hint over the page).
    await host.execute(`if (!window.__tervalonReleases) {
        window.__tervalonReleases = 0;
        window.addEventListener('pointerup', () => { window.__tervalonReleases += 1; }, true);
      }`);
    for (const selector of ['#outside', '#mail', '#spaced', '#area', '#send', 'details summary']) {
      const released = await host.execute('return window.__tervalonReleases;');
      const box = await run(bookElementBox, selector);
      await click(box);
      await until(`the press on ${selector} handled`, async () => (await host.execute('return window.__tervalonReleases;')) > released);
      if (selector === '#outside') await until('the external-link hint', () => shows('.reader-hint'));
      await host.settle();
    }
    await until('the external-link hint', () => shows('.reader-hint'));
    await host.execute(`const book = document.querySelector('.epub-stage iframe').contentDocument;
      for (const id of ['outside', 'area', 'send']) book.getElementById(id).click();`);
    await host.execute("document.querySelector('.epub-region-overlay').focus();");
    await keys(Enter);
    await toolbarShows('Selected-region actions');
    await pressButton('[aria-label="Selected-region actions"] button[aria-label="Add Pink image excerpt to the mind map"]');
    await imageCardAfter(0);
    // Everything the chapter would load has been tried once its document is
    // complete and its fonts have loaded or failed; whatever the presses and
    // the chapter's refresh asked of the host is answered by navigationsDecided.
    await pageLaidOut('the hostile chapter loaded');
    await navigationsDecided();
    await shoot('hostile');
    const state = await run(bookFrameState);
    assert.equal(state.address, 'about:srcdoc');
    assert.equal(state.title, 'Tervalon - Orvessa');
    assert.equal(state.frameBridge, 'undefined');

    // Without the book's own guards: a frame of the app's page sent to an outside page, and the book's frame too.
    await host.execute(`const frame = document.createElement('iframe');
      frame.id = 'outside-frame';
      frame.src = arguments[0] + '/frame';
      document.body.append(frame);
      document.querySelector('.epub-stage iframe').contentWindow.location.href = arguments[0] + '/book-frame';`, [origin]);
    await navigationsDecided();
    assert.equal((await run(bookFrameState)).address, 'about:srcdoc');
    assert.equal(await host.execute("return document.getElementById('outside-frame').contentWindow.location.href;"), 'about:blank');
    await host.execute("document.getElementById('outside-frame').remove();");
    assert.deepEqual(requests, []);
  } finally {
    close();
  }
});

test('chapters whose own policy the frame does not take load nothing either, whatever kind of load they start', async () => {
  const leak = await startLeakWatch();
  try {
    if (await shows('#root .app-reading')) await returnHome();
    writeFileSync(path.join(shelf, 'shaped-hostile.epub'), shapedHostileEpub(leak.origin));
    await addBook('shaped-hostile.epub');
    for (const { shape, lead } of shapedChapters) {
      await pageTo(lead);
      await pageLaidOut(`the ${shape} chapter loaded`);
      await navigationsDecided();
    }
    assert.deepEqual(leak.requests, []);
    assert.equal(leak.connections(), 0);
  } finally {
    leak.close();
  }
});
