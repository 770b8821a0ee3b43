// The interface build inside the real host: it starts in the web view's language,
// never registers a service worker, loads no remote script while no tag id is
// configured, and reaches its large embedded assets intact.
import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { repoRoot, startHost } from './harness.mjs';

let host;

async function waitForInterface() {
  await host.waitForPage();
  const until = Date.now() + 60_000;
  while ((await host.execute("return document.getElementById('root')?.childElementCount ?? 0;")) === 0) {
    assert.ok(Date.now() < until, 'the interface did not render');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

before(async () => {
  host = await startHost();
  await waitForInterface();
});

after(async () => {
  await host?.stop();
});

const rootLanguage = () =>
  host.execute('return { lang: document.documentElement.lang, dir: document.documentElement.dir };');

test('the page starts in the web view language, and a stored choice wins after a restart of the page', async () => {
  const [preferred] = await host.execute('return navigator.languages;');
  const primary = preferred.toLowerCase().split('-')[0];
  const expected = ['en', 'ja', 'de', 'fr', 'ko', 'es', 'pt', 'it', 'ar'].includes(primary) ? primary : 'en';
  assert.equal((await rootLanguage()).lang, expected);

  await host.execute("localStorage.setItem('tervalon.language', 'ar'); location.reload();");
  await waitForInterface();
  assert.deepEqual(await rootLanguage(), { lang: 'ar', dir: 'rtl' });
});

test("the page starts in the reader's system language", async () => {
  const german = await startHost({ env: { LANGUAGE: 'de_DE:de', LANG: 'de_DE.UTF-8' } });
  try {
    await german.waitForPage();
    const until = Date.now() + 60_000;
    let lang = '';
    while ((lang = await german.execute('return document.documentElement.lang;')) !== 'de') {
      assert.ok(Date.now() < until, `the page started in "${lang}"`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  } finally {
    await german.stop();
  }
});

test('no service worker is registered inside the host', async () => {
  // Give a registration that should not happen the time to show up.
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const workers = await host.executeAsync(
    `const done = arguments[0];
     if (!('serviceWorker' in navigator)) { done({ supported: false, count: 0, controlled: false }); return; }
     navigator.serviceWorker.getRegistrations().then(
       (list) => done({ supported: true, count: list.length, controlled: navigator.serviceWorker.controller !== null }),
       (error) => done({ error: String(error) }));`,
  );
  assert.equal(workers.error, undefined);
  assert.equal(workers.count, 0);
  assert.equal(workers.controlled, false);
});

test('no remote script and no platform class of other hosts', async () => {
  const page = await host.execute(`return {
    scripts: [...document.scripts].map((s) => s.src).filter((src) => src !== ''),
    classes: [...document.documentElement.classList],
    gtag: typeof window.gtag,
    clarity: typeof window.clarity,
  };`);
  for (const src of page.scripts) assert.ok(src.startsWith('tervalon://localhost/'), `remote script ${src}`);
  assert.equal(page.gtag, 'undefined');
  assert.equal(page.clarity, 'undefined');
  for (const name of ['android', 'native-ios', 'small-phone']) assert.ok(!page.classes.includes(name), name);
});

test('fallback fonts and PDF engine data arrive whole from the embedded assets', async () => {
  const dist = path.join(repoRoot, 'ui/dist');
  for (const file of ['fonts/NotoSansCJKjp-Regular.woff2', 'fonts/NotoSansArabic-Regular.woff2', 'pdfjs/wasm/openjpeg.wasm']) {
    const answer = await host.executeAsync(
      `const [url, done] = arguments;
       fetch(url).then(async (r) => done({ status: r.status, size: (await r.arrayBuffer()).byteLength }),
                       (e) => done({ error: String(e) }));`,
      [`./${file}`],
    );
    assert.deepEqual(answer, { status: 200, size: statSync(path.join(dist, file)).size }, file);
  }
});
