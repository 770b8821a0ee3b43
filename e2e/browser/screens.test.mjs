// The screens of the built browser interface in Chromium: a library written
// through the real store client shows its cards, search filters them, rename
// and delete reach the store and survive a reload, and every screen is shot at
// a desktop, a small-window and a phone size, in English and in Arabic. The
// open book's screen looks the same whatever order its sheets arrived in.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchChromium, runPageScript } from './chromium.mjs';
import { serveFolder } from './static-server.mjs';
import { sampleBooks, writeSampleLibrary } from './sample-library.mjs';
import { preparedBundle, preparedDocuments } from '../prepared.mjs';

const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const output = fileURLToPath(new URL('../output/screens/', import.meta.url));
const phoneUserAgent =
  'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0 Mobile Safari/537.36';

let site;
let seedScript;

async function seedLibrary(page) {
  await runPageScript(page, seedScript);
  await page.evaluate(writeSampleLibrary, sampleBooks());
  await page.reload();
}

async function openApp(page) {
  await page.goto(`${site.origin}/`);
  await page.locator('.app').waitFor();
}

const cardTitles = (page) => page.locator('.book-card .book-info strong').allTextContents();

async function shoot(page, name) {
  // Two frames let layout and fonts settle before the picture.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.screenshot({ path: `${output}${name}.png` });
}

async function useLanguage(page, code) {
  await page.locator('.language-switcher select').selectOption(code);
}

before(async () => {
  mkdirSync(output, { recursive: true });
  [site, seedScript] = await Promise.all([serveFolder(dist), preparedBundle('changeLog')]);
});

after(async () => {
  await site?.close();
});

test('the library shows, searches, renames and deletes, and the changes survive a reload', async () => {
  const browser = await launchChromium({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
  try {
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    await openApp(page);
    assert.equal(await page.locator('.empty-library h2').textContent(), 'Your bookshelf is empty');
    await shoot(page, 'empty-1280x800-en');

    await seedLibrary(page);
    await page.locator('.book-card').first().waitFor();
    assert.deepEqual(await cardTitles(page), [
      'Field Guide to Ferns',
      'A Short History of Paper Maps That Outgrew Their Title',
      'Rivers and Their Towns',
      'The Garden Notebook',
    ]);
    assert.deepEqual(await page.locator('.book-info small').allTextContents(), [
      'Not started · 6.0MB',
      'Reading position saved · 4.5MB',
      '33% read · 3.0MB',
      'Read to page 12 · 1.5MB',
    ]);
    await shoot(page, 'library-1280x800-en');

    const search = page.getByRole('searchbox', { name: 'Search book titles' });
    await search.fill('  GARDEN ');
    assert.deepEqual(await cardTitles(page), ['The Garden Notebook']);
    await search.fill('nothing of the sort');
    assert.equal(await page.locator('.empty-library h2').textContent(), 'No matching books');
    await shoot(page, 'no-match-1280x800-en');
    await page.getByRole('button', { name: 'Clear search' }).click();
    assert.equal((await cardTitles(page)).length, 4);

    await page.getByRole('button', { name: 'More actions for Rivers and Their Towns' }).click();
    await shoot(page, 'card-menu-1280x800-en');
    await page.getByRole('button', { name: 'Rename book' }).click();
    const field = page.getByRole('textbox', { name: 'Rename book' });
    assert.equal(await field.inputValue(), 'Rivers and Their Towns');
    await field.fill('Rivers, Bridges and Towns');
    await shoot(page, 'rename-prompt-1280x800-en');
    await field.press('Enter');
    await page.locator('.book-info strong', { hasText: 'Rivers, Bridges and Towns' }).waitFor();

    await page.getByRole('button', { name: 'More actions for The Garden Notebook' }).click();
    await page.getByRole('button', { name: 'Delete book' }).click();
    await shoot(page, 'delete-confirm-1280x800-en');
    await page.getByRole('button', { name: 'Confirm' }).click();
    await page.getByRole('status').filter({ hasText: 'Book deleted.' }).waitFor();
    await shoot(page, 'after-delete-1280x800-en');

    await page.reload();
    await page.locator('.book-card').first().waitFor();
    const titles = await cardTitles(page);
    assert.ok(titles.includes('Rivers, Bridges and Towns'), titles.join(' | '));
    assert.ok(!titles.includes('Rivers and Their Towns'));
    assert.ok(!titles.includes('The Garden Notebook'));
    assert.equal(titles.length, 3);
    // A renamed book is the most recently changed one.
    assert.equal(titles[0], 'Rivers, Bridges and Towns');

    await page.setViewportSize({ width: 780, height: 560 });
    await shoot(page, 'library-780x560-en');

    await useLanguage(page, 'ar');
    assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
    await shoot(page, 'library-780x560-ar');
    await page.setViewportSize({ width: 1280, height: 800 });
    await shoot(page, 'library-1280x800-ar');
    await page.locator('.book-more').first().click();
    await shoot(page, 'card-menu-1280x800-ar');
    await page.keyboard.press('Escape');
    await page.locator('.sidebar-help-button').click();
    await shoot(page, 'help-menu-1280x800-ar');
    // The sidebar stays at the left edge in a right-to-left language.
    const sidebar = await page.locator('.app-sidebar').boundingBox();
    assert.equal(sidebar.x, 0);
  } finally {
    await browser.close();
  }
});

test('a phone shows the compact library in both directions', async () => {
  const browser = await launchChromium({
    viewport: { width: 390, height: 844 },
    userAgent: phoneUserAgent,
    isMobile: true,
    hasTouch: true,
    locale: 'en-US',
  });
  try {
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    await openApp(page);
    await seedLibrary(page);
    await page.locator('.book-card').first().waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('small-phone')), true);
    const sidebarWidth = await page.locator('.app-sidebar').evaluate((element) => element.getBoundingClientRect().width);
    assert.equal(sidebarWidth, 48);
    await shoot(page, 'library-390x844-en');
    await useLanguage(page, 'ar');
    await shoot(page, 'library-390x844-ar');
  } finally {
    await browser.close();
  }
});

// Runs in the page: every element's computed style (and its ::before and
// ::after where they show), by the element's place in the document.
function computedStyles() {
  const styles = {};
  const place = (element) => {
    const steps = [];
    for (let node = element; node.parentElement; node = node.parentElement) {
      steps.unshift(`${node.tagName}.${node.className?.baseVal ?? node.className}[${[...node.parentElement.children].indexOf(node)}]`);
    }
    return steps.join('>');
  };
  const values = (style) => Object.fromEntries([...style].map((name) => [name, style.getPropertyValue(name)]));
  for (const element of document.body.querySelectorAll('*')) {
    const key = place(element);
    styles[key] = values(getComputedStyle(element));
    for (const pseudo of ['::before', '::after']) {
      const style = getComputedStyle(element, pseudo);
      if (!['none', 'normal'].includes(style.content)) styles[key + pseudo] = values(style);
    }
  }
  return styles;
}

// Runs in the page: the first time, takes the text of each of the page's
// sheets and turns the sheets off; each time, puts copies of them in, in the
// order given (`reversed` or not), instead of the earlier copies.
function useSheetCopies(reversed) {
  if (!window.sheetTexts) {
    // A sheet asked for twice is loaded once; its second link holds no sheet.
    const links = [...document.querySelectorAll('link[rel=stylesheet]')].filter((link) => link.sheet);
    window.sheetTexts = links.map((link) => ({
      name: link.href.replace(/^.*\//, ''),
      text: [...link.sheet.cssRules].map((rule) => rule.cssText).join('\n'),
    }));
    for (const link of links) link.disabled = true;
  }
  for (const copy of document.querySelectorAll('style[data-sheet-copy]')) copy.remove();
  const sheets = reversed ? [...window.sheetTexts].reverse() : window.sheetTexts;
  for (const { name, text } of sheets) {
    const copy = document.createElement('style');
    copy.dataset.sheetCopy = name;
    copy.textContent = text;
    document.head.append(copy);
  }
  return sheets.map(({ name }) => name);
}

test("the open book's screen looks the same whatever order its sheets arrived in", async () => {
  // The start's sheet comes first, and each chunk's as the chunk loads: the
  // warm-up or a click decides which reader's and the map's come when.
  const browser = await launchChromium({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
  try {
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    await openApp(page);
    const buffer = preparedDocuments().bytes('usrguide.pdf');
    await page.locator('input[type=file]').setInputFiles({ name: 'usrguide.pdf', mimeType: 'application/pdf', buffer });
    await page.locator('.pdf-page .textLayer span').first().waitFor();
    await page.locator('.react-flow__node').first().waitFor();
    await page.waitForLoadState('networkidle');
    // The import's notice goes by itself, which would move its siblings' places.
    await page.locator('.toast').waitFor({ state: 'detached' });
    // The shared buttons' hover and the reader's own colour meet on this one.
    await page.locator('.reader-toolbar .icon-button:not(:disabled)').first().hover();

    const frames = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const sheets = await page.evaluate(useSheetCopies, false);
    assert.ok(sheets.length >= 3, sheets.join(', '));
    await frames();
    const inOrder = await page.evaluate(computedStyles);
    await page.evaluate(useSheetCopies, true);
    await frames();
    const reversed = await page.evaluate(computedStyles);
    // An element the engine adds or takes away meanwhile is no matter of style.
    const changed = Object.keys(inOrder)
      .filter((key) => key in reversed)
      .flatMap((key) =>
        Object.keys(inOrder[key])
          .filter((name) => inOrder[key][name] !== reversed[key][name])
          .map((name) => `${key} ${name}: ${inOrder[key][name]} → ${reversed[key][name]}`),
      );
    assert.deepEqual(changed.slice(0, 20), [], `${changed.length} values change with the order of ${sheets.join(', ')}`);
  } finally {
    await browser.close();
  }
});
