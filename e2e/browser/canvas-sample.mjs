// The maps the canvas tests show, in the browser build and in the host: a
// small map to drag, fold and reload, and a 50-card map of every kind of card
// to fit and to look at. Both are written through the store's own writers.

export const smallBookId = '00000000-0000-4000-8000-0000000000c1';
export const largeBookId = '00000000-0000-4000-8000-0000000000c2';

export function canvasBook(id, title) {
  return {
    id,
    title,
    filename: `${title}.pdf`,
    format: 'pdf',
    cover: '',
    sha256: id.slice(-2).repeat(32),
    size: 4,
    createdAt: 1_700_000_000_000,
    updatedAt: 1_700_000_000_000,
  };
}

function card(bookId, id, parentId, order, title, extra = {}) {
  return { id, bookId, parentId, order, title, createdAt: 1_700_000_000_000, updatedAt: 1_700_000_000_000, ...extra };
}

/**
 * Orchard ─┬─ Pruning
 *          ├─ Grafting
 *          ├─ Watering
 *          └─ Pests ── Aphids
 */
export function smallMap() {
  const id = (n) => `00000000-0000-4000-8000-0000000001${String(n).padStart(2, '0')}`;
  return {
    book: canvasBook(smallBookId, 'Orchard'),
    nodes: [
      card(smallBookId, id(0), null, 0, 'Orchard'),
      card(smallBookId, id(1), id(0), 0, 'Pruning'),
      card(smallBookId, id(2), id(0), 1, 'Grafting', { color: 'blue' }),
      card(smallBookId, id(3), id(0), 2, 'Watering'),
      card(smallBookId, id(4), id(0), 3, 'Pests'),
      card(smallBookId, id(5), id(4), 0, 'Aphids', {
        quote: 'Aphids gather on the young shoots.',
        locator: { kind: 'pdf', page: 7, rects: [{ x: 0.1, y: 0.4, width: 0.5, height: 0.03 }] },
      }),
    ],
  };
}

const phrases = [
  'Rivers carry silt down to the plain',
  'The first maps were drawn on bark',
  'Why the delta keeps moving east',
  'Flood years and harvest years',
  'A town grows where the ford is',
  'Bridges replace ferries',
  'Canals and their locks',
  'الأنهار تحمل الطمي إلى السهل',
  'Mills on the upper reaches',
  'Trade follows the current',
];
const colours = [undefined, 'yellow', 'green', 'blue', 'pink', 'orange', 'darkBlue', 'purple'];

/** A topic whose title and note run past the lines a card shows of them. */
export function longTextMap() {
  const bookId = '00000000-0000-4000-8000-0000000000c3';
  const id = (n) => `00000000-0000-4000-8000-0000000003${String(n).padStart(2, '0')}`;
  const long = 'A standard mandatory argument, which can either be a single token or a group of tokens in braces, is read before the optional ones';
  return {
    book: canvasBook(bookId, 'Long Lines'),
    nodes: [
      card(bookId, id(0), null, 0, 'Long Lines'),
      card(bookId, id(1), id(0), 0, long, { note: `${long}. ${long}.` }),
    ],
  };
}

/** A main root and 49 cards a few levels deep: topics, PDF excerpts, notes, tags, colours. */
export function largeMap(count = 50, bookId = largeBookId) {
  // Ids of the form the app makes, distinct for each book.
  const id = (n) => `00000000-0000-4000-8${bookId.slice(-3)}-${String(n).padStart(12, '0')}`;
  const nodes = [card(bookId, id(0), null, 0, 'Rivers and Their Towns')];
  const childCount = new Map();
  for (let n = 1; n < count; n += 1) {
    // Five topics under the root; every further card under one of the first thirty.
    const parent = n <= 5 ? id(0) : id(1 + ((n - 6) % Math.min(n - 1, 30)));
    const order = childCount.get(parent) ?? 0;
    childCount.set(parent, order + 1);
    const title = `${phrases[n % phrases.length]} (${n})`;
    const extra = {};
    const colour = colours[n % colours.length];
    if (colour) extra.color = colour;
    if (n % 3 === 0) {
      extra.quote = `${title}, as the chapter on the river's course puts it.`;
      extra.locator = { kind: 'pdf', page: 1 + (n % 40), rects: [{ x: 0.1, y: 0.2, width: 0.5, height: 0.03 }] };
    }
    if (n % 7 === 0) extra.note = 'Compare with the survey of the lower valley.';
    if (n % 5 === 0) extra.tags = ['rivers', `ch${1 + (n % 4)}`];
    nodes.push(card(bookId, id(n), parent, order, title, extra));
  }
  return { book: canvasBook(bookId, 'Rivers and Their Towns'), nodes };
}

/** Runs in the page: the text of each card body or note that shows a line only in part. */
export function cutCardLines() {
  const cut = [];
  for (const box of document.querySelectorAll('.canvas-card-body, .canvas-card-note')) {
    // Clipped at its padding's edge. A line's box of glyphs is a little taller
    // than its line and the engine rounds line heights, so a pixel or two past
    // the edge is no cut; a quarter of the line on both sides of it is.
    const edge = box.getBoundingClientRect().bottom;
    const range = document.createRange();
    range.selectNodeContents(box);
    const lines = [...range.getClientRects()].filter((line) => line.height > 0);
    const shownInPart = (line) => Math.min(edge - line.top, line.bottom - edge) > line.height / 4;
    if (lines.some(shownInPart)) cut.push(box.textContent);
  }
  return cut;
}

/** Runs in the page (with the store bundled as window.tervalonMap): writes each book with its map. */
export async function writeMaps(maps) {
  for (const { book, nodes } of maps) {
    await window.tervalonMap.commitNewBook({ ...book, bytes: new Uint8Array([37, 80, 68, 70]).buffer }, nodes);
  }
}

/**
 * Runs in the page: each card the canvas shows, in tree order, as
 * "<depth>:<title>"; the depth is read from the card's column.
 */
export function canvasOutline() {
  return [...document.querySelectorAll('.react-flow__node')].map((node) => {
    const x = Number(/translate\(([-\d.e]+)px/.exec(node.style.transform)?.[1] ?? NaN);
    const title = node.querySelector('.canvas-card-body')?.textContent ?? node.querySelector('.canvas-card-image')?.alt;
    return `${Math.round(x / 325)}:${title}`;
  });
}

/** Waits (Playwright page) until the canvas shows `expected` as canvasOutline gives it; fails with the difference otherwise. */
export async function untilCanvasOutline(page, expected) {
  // The predicate calls the outline as a page global: the app's page refuses
  // eval, and a predicate given as text is evaluated afresh at every poll.
  await page.evaluate(`window.tervalonCanvasOutline = ${canvasOutline};`);
  await page
    .waitForFunction((want) => JSON.stringify(window.tervalonCanvasOutline()) === want, JSON.stringify(expected))
    .catch(() => {});
  const shown = await page.evaluate(canvasOutline);
  if (JSON.stringify(shown) !== JSON.stringify(expected)) {
    throw new Error(`the map shows ${JSON.stringify(shown)}, not ${JSON.stringify(expected)}`);
  }
}

/**
 * Runs in the page: the screen boxes of the first card whose text holds
 * `text` and of the map pane, or null while there is no such card.
 */
export function cardInPane({ text }) {
  const card = [...document.querySelectorAll('.react-flow__node')].find((node) =>
    node.querySelector('.canvas-card-body')?.textContent.includes(text),
  );
  const pane = document.querySelector('.react-flow');
  if (!card || !pane) return null;
  const box = (element) => {
    const { left, top, right, bottom } = element.getBoundingClientRect();
    return { left, top, right, bottom };
  };
  return { card: box(card), pane: box(pane) };
}

/** The card's whole box lies within the pane's. */
export const wholeInPane = (place) =>
  place !== null &&
  place.card.left >= place.pane.left &&
  place.card.right <= place.pane.right &&
  place.card.top >= place.pane.top &&
  place.card.bottom <= place.pane.bottom;

/** Playwright: waits until the card whose text holds `text` is drawn whole inside the map pane; gives its place. */
export async function untilWholeInPane(page, text, timeout = 60_000) {
  const handle = await page
    .waitForFunction(
      ([find, check, wanted]) => {
        const place = (0, eval)(`(${find})`)({ text: wanted });
        return (0, eval)(`(${check})`)(place) ? place : null;
      },
      [cardInPane.toString(), wholeInPane.toString(), text],
      { timeout },
    )
    .catch(async (error) => {
      const place = await page.evaluate(cardInPane, { text });
      throw new Error(`the card ${text} is not whole in the map pane: ${JSON.stringify(place)} (${error.message})`);
    });
  return handle.jsonValue();
}
