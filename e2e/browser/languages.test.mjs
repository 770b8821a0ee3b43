// The library and its dialogs in every language, at the desktop and the
// small-window size: no label may be cut off by a box that hides its overflow,
// spill out of the window, or push a scrolling area sideways. Every view is
// also kept as a picture under e2e/output/languages/ for a person to look at.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchChromium, runPageScript } from './chromium.mjs';
import { serveFolder } from './static-server.mjs';
import { sampleBooks, writeSampleLibrary } from './sample-library.mjs';
import { preparedBundle } from '../prepared.mjs';

const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const catalogs = fileURLToPath(new URL('../../ui/l10n/catalogs/', import.meta.url));
const output = fileURLToPath(new URL('../output/languages/', import.meta.url));

const languageCodes = ['en', 'zh', 'zh-Hant', 'ja', 'ko', 'de', 'fr', 'es', 'pt', 'it', 'ar'];
const sizes = [
  { width: 1280, height: 800 },
  { width: 780, height: 560 },
];
// Book titles are the reader's own text, which the cards shorten on purpose.
const books = sampleBooks();
const bookTitles = books.map((book) => book.title);
const cardBook = 'Rivers and Their Towns';

let site;
let seedScript;
let browser;
let page;

const catalogFor = (code) => JSON.parse(readFileSync(`${catalogs}${code}.json`, 'utf8'));

/**
 * Runs in the page. Lists every visible piece of text (and every empty field's
 * placeholder) under `scope` that spills sideways out of its own box, is clipped
 * by an ancestor hiding its overflow, runs past the window's edges, or widens a
 * scrolling ancestor sideways.
 */
function findOverflow({ scope, skipTexts }) {
  const problems = [];
  const root = document.querySelector(scope);
  if (!root) return [`${scope} is not on the page`];
  const skipped = new Set(skipTexts);
  const viewWidth = document.documentElement.clientWidth;
  const viewHeight = document.documentElement.clientHeight;
  const slack = 1;

  const describe = (element) => {
    const name = element.tagName.toLowerCase();
    const classes = typeof element.className === 'string' && element.className ? `.${element.className.trim().split(/\s+/).join('.')}` : '';
    return name + classes;
  };
  const clips = (style) => ['hidden', 'clip'].includes(style.overflowX) || ['hidden', 'clip'].includes(style.overflowY);
  const scrolls = (style) => ['auto', 'scroll'].includes(style.overflowX) || ['auto', 'scroll'].includes(style.overflowY);

  const checkBox = (text, owner, box) => {
    // Sideways, a line may not spill out of the box that lays it out, hidden or not.
    let holder = owner;
    while (holder.parentElement && ['inline', 'contents'].includes(getComputedStyle(holder).display)) holder = holder.parentElement;
    const held = holder.getBoundingClientRect();
    if (box.left < held.left - slack || box.right > held.right + slack) {
      problems.push(`"${text}" spills out of ${describe(holder)} (${Math.round(box.left)}..${Math.round(box.right)} outside ${Math.round(held.left)}..${Math.round(held.right)})`);
      return;
    }
    let scrolled = false;
    for (let ancestor = owner; ancestor && ancestor !== document.documentElement; ancestor = ancestor.parentElement) {
      const style = getComputedStyle(ancestor);
      if (scrolls(style)) {
        scrolled = true;
        if (ancestor.scrollWidth > ancestor.clientWidth + slack) {
          problems.push(`"${text}" widens the scrolling ${describe(ancestor)} (${ancestor.scrollWidth} > ${ancestor.clientWidth})`);
          return;
        }
        continue;
      }
      if (!clips(style)) continue;
      const edge = ancestor.getBoundingClientRect();
      const left = edge.left + ancestor.clientLeft;
      const top = edge.top + ancestor.clientTop;
      const right = left + ancestor.clientWidth;
      const bottom = top + ancestor.clientHeight;
      if (box.left < left - slack || box.right > right + slack || box.top < top - slack || box.bottom > bottom + slack) {
        problems.push(`"${text}" is cut off by ${describe(ancestor)}`);
        return;
      }
    }
    if (box.left < -slack || box.right > viewWidth + slack) {
      problems.push(`"${text}" runs past the side of the window (${Math.round(box.left)}..${Math.round(box.right)} of ${viewWidth})`);
    } else if (!scrolled && (box.top < -slack || box.bottom > viewHeight + slack)) {
      problems.push(`"${text}" runs past the top or bottom of the window`);
    }
  };

  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.textContent.trim();
    const owner = node.parentElement;
    if (!text || !owner || skipped.has(text)) continue;
    // Hidden controls (the language list's closed options) draw nothing.
    if (owner.closest('select, option, [hidden]') || !owner.checkVisibility({ visibilityProperty: true, opacityProperty: true })) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    for (const box of range.getClientRects()) {
      if (box.width === 0 || box.height === 0) continue;
      checkBox(text, owner, box);
    }
    // An element that cuts its own text short (a single line with an ellipsis) keeps the text's box whole.
    const style = getComputedStyle(owner);
    if (clips(style) && (owner.scrollWidth > owner.clientWidth + slack || owner.scrollHeight > owner.clientHeight + slack)) {
      problems.push(`"${text}" does not fit ${describe(owner)} (${owner.scrollWidth}x${owner.scrollHeight} in ${owner.clientWidth}x${owner.clientHeight})`);
    }
  }

  // A placeholder is not a text node: measure it in the field's own font.
  const measure = document.createElement('canvas').getContext('2d');
  for (const field of root.querySelectorAll('input[placeholder]')) {
    if (field.value || !field.checkVisibility()) continue;
    const style = getComputedStyle(field);
    measure.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    const room = field.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const needed = measure.measureText(field.placeholder).width;
    if (needed > room + slack) problems.push(`placeholder "${field.placeholder}" needs ${Math.ceil(needed)}px, has ${Math.floor(room)}px`);
  }
  return [...new Set(problems)];
}

async function settle() {
  await page.evaluate(() => document.fonts.ready.then(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))));
}

async function look(problems, name, scope) {
  await settle();
  await page.screenshot({ path: `${output}${name}.png` });
  for (const problem of await page.evaluate(findOverflow, { scope, skipTexts: bookTitles })) problems.push(`${name}: ${problem}`);
}

async function openCardMenu(messages) {
  const label = messages['app.4bb30521cb8a'].replace('{p0}', cardBook);
  await page.getByRole('button', { name: label, exact: true }).click();
  await page.locator('.book-actions-popover').waitFor();
}

async function closeWithEscape(selector) {
  await page.keyboard.press('Escape');
  await page.locator(selector).waitFor({ state: 'detached' });
}

before(async () => {
  mkdirSync(output, { recursive: true });
  [site, seedScript, browser] = await Promise.all([
    serveFolder(dist),
    preparedBundle('changeLog'),
    launchChromium({ viewport: sizes[0], locale: 'en-US' }),
  ]);
  page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await page.goto(`${site.origin}/`);
  await page.locator('.app').waitFor();
  await runPageScript(page, seedScript);
  await page.evaluate(writeSampleLibrary, books);
});

after(async () => {
  await browser?.close();
  await site?.close();
});

for (const code of languageCodes) {
  test(`the library, its empty search, a book's menu, its rename and delete questions and the help menu fit in ${code}`, async () => {
    const messages = catalogFor(code);
    await page.evaluate((language) => localStorage.setItem('tervalon.language', language), code);
    await page.setViewportSize(sizes[0]);
    await page.reload();
    await page.locator('.book-card').first().waitFor();
    assert.equal(await page.locator('.library-heading h1').textContent(), messages['app.db4d40650c9c']);
    assert.equal(await page.evaluate(() => document.documentElement.dir), code === 'ar' ? 'rtl' : 'ltr');

    const problems = [];
    for (const size of sizes) {
      const suffix = `${size.width}x${size.height}-${code}`;
      await page.setViewportSize(size);
      await look(problems, `library-${suffix}`, '.app');

      const search = page.locator('.library-search input');
      await search.fill('#');
      await page.locator('.empty-library').waitFor();
      await look(problems, `no-match-${suffix}`, '.app');
      await search.fill('');
      await page.locator('.book-card').first().waitFor();

      await openCardMenu(messages);
      await look(problems, `card-menu-${suffix}`, '.app');
      await page.getByRole('button', { name: messages['book.rename'], exact: true }).click();
      const dialog = page.getByRole('dialog', { name: messages['book.rename'], exact: true });
      await dialog.waitFor();
      assert.equal(await dialog.getByRole('textbox').inputValue(), cardBook);
      await look(problems, `rename-prompt-${suffix}`, '.modal-backdrop');
      await closeWithEscape('.modal-backdrop');

      await openCardMenu(messages);
      await page.getByRole('button', { name: messages['app.123e89aee74c'], exact: true }).click();
      await page.locator('.modal-backdrop .dialog-frame p').waitFor();
      await look(problems, `delete-confirm-${suffix}`, '.modal-backdrop');
      await closeWithEscape('.modal-backdrop');

      await page.locator('.sidebar-help-button').click();
      await page.locator('.help-popover').waitFor();
      await look(problems, `help-menu-${suffix}`, '.app');
      await closeWithEscape('.help-popover');
    }
    assert.deepEqual(problems, []);
  });
}
