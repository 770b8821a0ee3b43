// The built browser interface in Chromium: start-up language, switching language,
// and the service worker that keeps the interface working offline.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchChromium } from './chromium.mjs';
import { serveFolder } from './static-server.mjs';

const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));

let site;
let browser;
let page;

const rootLanguage = () =>
  page.evaluate(() => ({ lang: document.documentElement.lang, dir: document.documentElement.dir }));

before(async () => {
  site = await serveFolder(dist);
  browser = await launchChromium({ locale: 'de-DE', serviceWorkers: 'allow' });
  page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await page.goto(`${site.origin}/`);
  await page.locator('#root > *').first().waitFor();
});

after(async () => {
  await browser?.close();
  await site?.close();
});

test('the page holds its head in document order and one empty mount point', async () => {
  const html = await (await fetch(`${site.origin}/index.html`)).text();
  const head = html.slice(html.indexOf('<head>'), html.indexOf('</head>'));
  const tags = [...head.matchAll(/<(meta|link|title|script)\b([^>]*)>/g)].map(([, tag, attrs]) => {
    const named = /(?:name|rel|charset|http-equiv)="([^"]*)"/.exec(attrs);
    return named ? `${tag} ${named[1]}` : tag;
  });
  const main = tags.indexOf('script');
  assert.deepEqual(tags.slice(0, main), [
    'meta UTF-8',
    'meta Content-Security-Policy',
    'meta viewport',
    'meta theme-color',
    'link icon',
    'link apple-touch-icon',
    'meta description',
    'title',
  ]);
  const after = tags.slice(main + 1);
  assert.deepEqual(after.filter((tag) => tag !== 'link modulepreload'), ['link stylesheet', 'link manifest']);
  assert.ok(/type="module" crossorigin src="\.\/assets\/index-[\w-]{8}\.js"/.test(head), 'main module under ./assets/');
  assert.match(html, /<body>\s*<div id="root"><\/div>\s*<\/body>/);
});

test('starts in the language the browser prefers', async () => {
  assert.deepEqual(await page.evaluate(() => navigator.languages), ['de-DE']);
  assert.deepEqual(await rootLanguage(), { lang: 'de', dir: 'ltr' });
  assert.equal(await page.evaluate(() => localStorage.getItem('tervalon.language')), null);
});

test('switching to Arabic turns the page right-to-left and is remembered', async () => {
  const switcher = page.locator('label.language-switcher select').first();
  await switcher.selectOption('ar');
  assert.deepEqual(await rootLanguage(), { lang: 'ar', dir: 'rtl' });
  await switcher.selectOption('zh');
  assert.deepEqual(await rootLanguage(), { lang: 'zh-Hans', dir: 'ltr' });
  await switcher.selectOption('ar');
  await page.reload();
  await page.locator('#root > *').first().waitFor();
  assert.deepEqual(await rootLanguage(), { lang: 'ar', dir: 'rtl' });
});

test('the service worker precaches the build and serves the interface offline', async () => {
  const worker = await fetch(`${site.origin}/sw.js`);
  assert.equal(worker.status, 200, 'the build holds sw.js (built with npm run build)');
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 120_000 });
  const cached = await page.evaluate(async () => {
    const urls = [];
    for (const name of await caches.keys()) {
      const cache = await caches.open(name);
      for (const request of await cache.keys()) urls.push(new URL(request.url).pathname);
    }
    return urls;
  });
  for (const path of ['/index.html', '/fonts/NotoSansCJKjp-Regular.woff2', '/pdfjs/wasm/openjpeg.wasm', '/manifest.webmanifest']) {
    assert.ok(cached.includes(path), `${path} is precached`);
  }
  assert.ok(!cached.some((path) => path.endsWith('.txt') || path.endsWith('/sw.js')), 'notices and the worker stay out');

  await site.close();
  await browser.context.setOffline(true);
  // In-app addresses sit beside the page: its assets are page-relative.
  for (const path of ['/', '/library', '/index.html?utm_source=mail']) {
    await page.goto(`${site.origin}${path}`);
    await page.locator('#root > *').first().waitFor();
    assert.deepEqual(await rootLanguage(), { lang: 'ar', dir: 'rtl' });
  }
  // Nothing is cached at run time: a service call goes to the network, and offline it fails.
  const serviceCall = await page.evaluate(() =>
    fetch('./api/v1/session').then((answer) => `answered ${answer.status}`, () => 'network error'),
  );
  assert.equal(serviceCall, 'network error');
});
