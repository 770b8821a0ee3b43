// Page-side steps of the PDF excerpt tests, shared by Chromium (evaluate) and
// the host (WebDriver execute): where a phrase of the drawn page lies, a
// point of the page far from any text, and what the page shows of marks,
// regions and toolbars. Each function stands alone, as it runs in the page.

/** The single page of the reader (not a page of the continuous list). */
export const singlePage = '.reader-shell:not(.pdf-page-reader) > .pdf-scroll > .pdf-page';

/**
 * The viewport box of `phrase` in the drawn page's text layer, or null when
 * it is not there; with `select`, it also becomes the page's selection, as a
 * reader's selection would.
 */
export function phraseBox({ selector, phrase, select = false }) {
  const layer = document.querySelector(`${selector} .textLayer`);
  if (!layer) return null;
  const walker = document.createTreeWalker(layer, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const at = node.data.indexOf(phrase);
    if (at < 0) continue;
    const range = document.createRange();
    range.setStart(node, at);
    range.setEnd(node, at + phrase.length);
    if (select) {
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
    }
    const box = range.getBoundingClientRect();
    return { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width, height: box.height };
  }
  return null;
}

/**
 * Selects, in the drawn page, the text that ends with `end` and starts far
 * enough back that the quote (trimmed, blanks collapsed) holds `end` from
 * code unit `at` on. Gives the quote, or null when the page has no such text.
 */
export function selectEndingAt({ selector, end, at }) {
  const layer = document.querySelector(`${selector} .textLayer`);
  if (!layer) return null;
  const nodes = [];
  const walker = document.createTreeWalker(layer, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node);
  const last = nodes.findIndex((node) => node.data.includes(end));
  if (last < 0) return null;
  const endNode = nodes[last];
  const endOffset = endNode.data.indexOf(end) + end.length;
  const selection = window.getSelection();
  for (let index = last; index >= 0; index -= 1) {
    for (let offset = index === last ? endOffset - 1 : nodes[index].data.length - 1; offset >= 0; offset -= 1) {
      const range = document.createRange();
      range.setStart(nodes[index], offset);
      range.setEnd(endNode, endOffset);
      selection.removeAllRanges();
      selection.addRange(range);
      const quote = selection.toString().trim().replace(/\s+/g, ' ');
      const found = quote.lastIndexOf(end);
      if (found === at) return quote;
      if (found > at) {
        selection.removeAllRanges();
        return null;
      }
    }
  }
  selection.removeAllRanges();
  return null;
}

/** A point of the page at least `clear` px from every piece of text and 30 px inside its edges, searched from `from` (fractions). */
export function blankPoint({ selector, clear, from }) {
  const page = document.querySelector(selector);
  if (!page) return null;
  const box = page.getBoundingClientRect();
  const texts = [...page.querySelectorAll('.textLayer span')]
    .map((span) => span.getBoundingClientRect())
    .filter((rect) => rect.width > 0 && rect.height > 0);
  const distance = (rect, x, y) =>
    Math.hypot(Math.max(rect.left - x, 0, x - rect.right), Math.max(rect.top - y, 0, y - rect.bottom));
  const step = 6;
  const startX = box.left + Math.max(30, from.x * box.width);
  const startY = box.top + Math.max(30, from.y * box.height);
  const visibleBottom = Math.min(box.bottom, window.innerHeight) - 30;
  const visibleRight = Math.min(box.right, window.innerWidth) - 30;
  for (let y = startY; y < visibleBottom; y += step) {
    for (let x = startX; x < visibleRight; x += step) {
      if (texts.every((rect) => distance(rect, x, y) >= clear)) return { x: Math.round(x), y: Math.round(y) };
    }
  }
  return null;
}

/** What the page and the floating toolbars show. */
export function excerptView({ selector }) {
  const page = document.querySelector(selector);
  const box = page?.getBoundingClientRect();
  const marks = [...(page?.querySelectorAll('.pdf-highlight') ?? [])].map((mark) => {
    const rect = mark.getBoundingClientRect();
    return {
      region: mark.classList.contains('is-region'),
      left: rect.left,
      top: rect.top,
      right: rect.right,
      bottom: rect.bottom,
    };
  });
  const toolbar = (name) => document.querySelector(`.selection-toolbar[aria-label="${name}"]`) !== null;
  const region = page?.querySelector('.reader-region');
  return {
    page: document.querySelector('.reader-page-input')?.value ?? null,
    pageBox: box ? { left: box.left, top: box.top, width: box.width, height: box.height } : null,
    marks,
    region: region ? region.getAttribute('style') : null,
    selectionToolbar: toolbar('Selected-text actions'),
    excerptToolbar: toolbar('Existing-excerpt actions'),
    regionToolbar: toolbar('Selected-region actions'),
    selection: window.getSelection()?.toString() ?? '',
    cards: [...document.querySelectorAll('.react-flow__node .canvas-card-body')].map((body) => body.textContent),
    imageCards: [...document.querySelectorAll('.react-flow__node .canvas-card-image')].map((image) => image.alt),
  };
}

/**
 * Where the page's region lies, as fractions of the page, and where its
 * toolbar stands: centred on the region unless held 8 px inside the window,
 * and 10 px below it, or 50 px above its top where the window ends below.
 * Null while the region or its toolbar is not shown.
 */
export function regionPlace({ selector }) {
  const page = document.querySelector(selector);
  const region = page?.querySelector('.reader-region');
  const toolbar = document.querySelector('.selection-toolbar[aria-label="Selected-region actions"]');
  if (!page || !region || !toolbar) return null;
  const box = page.getBoundingClientRect();
  const area = region.getBoundingClientRect();
  const bar = toolbar.getBoundingClientRect();
  const held = bar.left <= 9 || bar.right >= window.innerWidth - 9;
  const centred = Math.abs(bar.left + bar.width / 2 - (area.left + area.width / 2)) < 2;
  const below = Math.abs(bar.top - (area.bottom + 10)) < 2;
  const above = Math.abs(bar.top - Math.max(8, area.top - 50)) < 2;
  return {
    pageWidth: box.width,
    rect: {
      x: (area.left - box.left) / box.width,
      y: (area.top - box.top) / box.height,
      width: area.width / box.width,
      height: area.height / box.height,
    },
    toolbarBeside: (centred || held) && (below || above),
  };
}

/**
 * Adds the selection shown in the toolbar as an excerpt of `color`, then
 * after `gap` ms leaves the book: `home` presses "Return home"; `book` does
 * and then opens the book whose card holds `other`; `reload` reloads the
 * page; `window` closes it (the host's window); `stay` leaves it to the
 * caller. A gap of 0 leaves in the click's own task. Gives false when there
 * was no selection to add.
 */
export function addThenLeave({ color, gap, leave, other = '' }) {
  const add = document.querySelector(`.selection-toolbar button[aria-label="Add ${color} excerpt to the mind map"]`);
  if (!add) return false;
  const home = () => document.querySelector('.map-floating-toolbar button[aria-label="Return home"]').click();
  const openOther = () => {
    const card = [...document.querySelectorAll('.book-card')].find((each) => each.textContent.includes(other));
    if (card) card.querySelector('.book-open').click();
    else setTimeout(openOther, 0);
  };
  const steps = {
    home,
    book: () => {
      home();
      openOther();
    },
    reload: () => location.reload(),
    window: () => window.close(),
    stay: () => undefined,
  };
  add.click();
  if (gap === 0) steps[leave]();
  else setTimeout(steps[leave], gap);
  return true;
}
