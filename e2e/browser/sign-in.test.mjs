// The sign-in screen of the browser build in Chromium against the loopback
// stand-in of the account service: e-mail sign-up and sign-in, password
// recovery, sign-out, and the browser device sign-in that the service's page
// approves. With TERVALON_SHOTS set, the screen's states are shot there at
// 1280×800, 780×560 and a phone width, in English and Arabic.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startAccountService } from '../standins/account-service.mjs';
import { runPageScript } from './chromium.mjs';
import { launchWithPage, noticeShows } from './library-page.mjs';
import {
  answerReplace,
  mailedCode,
  newAddress,
  openSignIn,
  page,
  password,
  seededBook,
  signInFlowTests,
  signedIn,
  signOut,
  until,
  untilRead,
} from './sign-in-flows.mjs';
import { serveFolder } from './static-server.mjs';
import { preparedBundle, serviceInterface } from '../prepared.mjs';

const shots = process.env.TERVALON_SHOTS ?? '';

let serviceUi;
let site;
let service;
let browser;
let tab;
let storeScript;

const ui = {
  click: (name) =>
    tab
      .getByRole('button', { name, exact: true })
      .or(tab.getByRole('link', { name, exact: true }))
      .first()
      .click(),
  fill: (label, text) => tab.getByLabel(label, { exact: true }).fill(text),
  read: (expression) => tab.evaluate(expression),
  // The page logs its notices from the start of every document it loads (launchWithPage).
  watchNotices: async () => {},
  noticeShows: (text) => noticeShows(tab, text, 60_000),
};

async function seedBook(title) {
  await runPageScript(tab, storeScript);
  await tab.evaluate(async (book) => {
    await window.tervalonStore.commitNewBook({ ...book, bytes: new Uint8Array(book.bytes).buffer }, []);
  }, seededBook(title));
  await tab.reload();
  await tab.locator('.app').waitFor();
}

before(async () => {
  service = await startAccountService();
  serviceUi = serviceInterface('service', service.origin);
  site = await serveFolder(serviceUi.dir);
  service.allowOrigin(site.origin);
  storeScript = preparedBundle('changeLog');
  ({ browser, page: tab } = await launchWithPage({ viewport: { width: 1280, height: 800 }, locale: 'en-US' }));
  await tab.goto(`${site.origin}/`);
  await tab.locator('.app').waitFor();
});

after(async () => {
  await browser?.close();
  await service?.close();
  await site?.close();
  serviceUi?.remove();
});

signInFlowTests(() => ({ ui, service, seedBook }));

test('device sign-in: Google without a code, Apple with one, approved on the service page', async () => {
  const email = newAddress('device');
  await service.control('POST', '/__test/users', { email, password });
  // What the opened tabs asked for (the stand-in has no page at /connect to show).
  const opened = [];
  const onRequest = (request) => opened.push(request.url());
  browser.context.on('request', onRequest);
  try {
    await openSignIn(ui);
    await ui.click('Google');
    await untilRead(ui, 'the Google panel', page.title, 'Sign in with Google');
    assert.equal(await ui.read(`document.querySelector('.connection-code')`), null);
    const googlePage = await ui.read(`document.querySelector('.connection-link').href`);
    assert.equal(new URL(googlePage).searchParams.get('provider'), 'google');
    await ui.click('Back to sign-in');
    await untilRead(ui, 'the form again', page.title, 'Welcome back.');

    await ui.click('Apple');
    await untilRead(ui, 'the device panel', page.title, 'Connect your device.');
    const userCode = await ui.read(`document.querySelector('.connection-code').textContent`);
    assert.match(userCode, /^[A-Z0-9]{4}-[A-Z0-9]{4}$/);
    const link = await ui.read(`document.querySelector('.connection-link').href`);
    assert.equal(new URL(link).searchParams.get('provider'), 'apple');
    await until('the connection page to open', () => opened.includes(link));
    for (const page of [googlePage, link]) assert.ok(opened.includes(page), `${page} opened: ${opened.join(', ')}`);

    await service.control('POST', '/__test/device/approve', { userCode, email });
    // The device's library belongs to an account of an earlier test.
    await answerReplace(ui, 'Confirm');
    await signedIn(ui, 'Account connected. Syncing your library.');
    await signOut(ui);
  } finally {
    browser.context.off('request', onRequest);
  }
});

test('screenshots of the screen states', { skip: !shots && 'TERVALON_SHOTS is not set' }, async () => {
  mkdirSync(shots, { recursive: true });
  const sizes = [
    ['1280x800', 1280, 800],
    ['780x560', 780, 560],
    ['390x844', 390, 844],
  ];
  const shoot = async (name) => {
    await tab.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await tab.screenshot({ path: join(shots, `${name}.png`) });
  };
  for (const language of ['en', 'ar']) {
    await tab.evaluate((code) => localStorage.setItem('tervalon.language', code), language);
    await tab.reload();
    await tab.locator('.app').waitFor();
    await tab.evaluate((code) => {
      const select = document.querySelector('.language-switcher select');
      if (select && select.value !== code) {
        select.value = code;
        select.dispatchEvent(new Event('change', { bubbles: true }));
      }
    }, language);
    for (const [size, width, height] of sizes) {
      await tab.setViewportSize({ width, height });
      await tab.locator('.account-slot button').first().click();
      await tab.locator('.account-popover button').last().click();
      await tab.locator('.auth-entry').waitFor();
      await shoot(`${language}-${size}-login`);
      await tab.locator('input[type="email"]').fill('reader@example');
      await tab.locator('input[type="password"]').fill('short');
      await tab.locator('form.auth-form').evaluate((form) => form.requestSubmit());
      await tab.locator('input[type="password"]').fill('long enough words');
      await tab.locator('.auth-submit').click();
      await tab.locator('.auth-notice').waitFor();
      await shoot(`${language}-${size}-login-error`);
      await tab.locator('.auth-switch button').click();
      await shoot(`${language}-${size}-signup`);
      await tab.locator('.auth-switch button').click();
      await tab.locator('#forgot-password').click();
      await shoot(`${language}-${size}-recovery`);
      await tab.locator('.auth-back').click();
      await tab.locator('.auth-provider').last().click();
      await tab.locator('.connection-panel').waitFor();
      await shoot(`${language}-${size}-device`);
      await tab.locator('.connection-panel .link-button').click();
      await tab.locator('.auth-local-access button').click();
      await tab.locator('.auth-entry').waitFor({ state: 'detached' });
    }
    // The new-password step, reached with a mailed code.
    const email = newAddress(`shots-${language}`);
    await service.control('POST', '/__test/users', { email, password });
    await tab.locator('.account-slot button').first().click();
    await tab.locator('.account-popover button').last().click();
    await tab.locator('input[type="email"]').fill(email);
    await tab.locator('#forgot-password').click();
    await tab.locator('.auth-send-code').click();
    await tab.locator('.auth-notice').waitFor();
    await tab.locator('input.auth-code').fill(await mailedCode(service, email, 'reset'));
    await tab.locator('.auth-submit').click();
    await untilRead(ui, 'the new-password step', `document.querySelectorAll('input[type="password"]').length`, 2);
    for (const [size, width, height] of sizes) {
      await tab.setViewportSize({ width, height });
      await shoot(`${language}-${size}-new-password`);
    }
    await tab.locator('.auth-back').click();
    await tab.locator('.auth-local-access button').click();
    await tab.setViewportSize({ width: 1280, height: 800 });
  }
  // The waiting state: a stored session whose refresh the service holds back.
  await tab.evaluate(() => localStorage.setItem('tervalon.language', 'en'));
  await tab.reload();
  await tab.locator('.app').waitFor();
  const email = newAddress('shots-waiting');
  await service.control('POST', '/__test/users', { email, password });
  await openSignIn(ui);
  await ui.fill('Email address', email);
  await ui.fill('Password', password);
  await ui.click('Log in');
  await answerReplace(ui, 'Confirm');
  await signedIn(ui);
  await service.control('POST', '/__test/faults', { path: '/api/v1/auth/refresh', kind: 'delay', ms: 6000, times: 2 });
  await tab.evaluate(() => localStorage.setItem('tervalon.language', 'ar'));
  await tab.reload();
  await tab.locator('.auth-entry').waitFor();
  for (const [size, width, height] of sizes) {
    await tab.setViewportSize({ width, height });
    await shoot(`ar-${size}-waiting`);
  }
  await tab.locator('.app').waitFor({ timeout: 60_000 });
  await service.control('DELETE', '/__test/faults');
  await tab.evaluate(() => localStorage.setItem('tervalon.language', 'en'));
  await tab.setViewportSize({ width: 1280, height: 800 });
});
