// The account popover and settings in the browser build in Chromium, against
// the loopback account service: the interface is built at set-up with the
// stand-in as its service. Linking Google goes through the service's account
// page (no native sign-in in a browser); a linking refused by the service
// shows its text; a deletion the service refuses changes nothing; a deletion
// it accepts empties the library and signs out.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { serviceInterface } from '../prepared.mjs';
import { after, before, test } from 'node:test';
import { startAccountService } from '../standins/account-service.mjs';
import { accountExists, newSignedInAccount, requestsTo, sessionKey, typedConfirmation } from './account-settings-sample.mjs';
import { launchChromium } from './chromium.mjs';
import { serveFolder } from './static-server.mjs';

const shots = process.env.TERVALON_SHOTS ?? '';
const realPdf = '/usr/share/doc/texlive-doc/latex/base/usrguide.pdf';

let service;
let ui;
let site;
let browser;
let page;
let account;

async function shoot(name) {
  if (!shots) return;
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.screenshot({ path: `${shots}/${name}.png` });
}

const popover = () => page.getByRole('dialog', { name: 'My account' });
const settings = () => page.getByRole('dialog', { name: 'Account settings' });
const toast = (text) => page.locator('.toast', { hasText: text }).waitFor();

async function openPopover() {
  await page.getByRole('button', { name: 'Open account menu' }).click();
  await popover().waitFor();
}

async function openSettings() {
  await openPopover();
  await popover().getByRole('button', { name: 'Account settings' }).click();
  await settings().waitFor();
}

/** A fresh page that starts with `session` stored, as after a sign-in. */
async function openApp(session) {
  await page?.close();
  page = await browser.context.newPage();
  await page.goto(`${site.origin}/`);
  await page.evaluate(([key, text]) => (text ? localStorage.setItem(key, text) : localStorage.removeItem(key)), [sessionKey, session]);
  await page.reload();
  await page.locator('.app-library').waitFor();
}

before(async () => {
  service = await startAccountService();
  ui = serviceInterface('service', service.origin);
  site = await serveFolder(ui.dir);
  service.allowOrigin(site.origin);
  browser = await launchChromium({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
  account = await newSignedInAccount(service);
});

after(async () => {
  await browser?.close();
  await site?.close();
  await service?.close();
  ui?.remove();
});

test('signed out, the menu offers sign-in and sits beside the sidebar, the update entry inside it', async () => {
  await openApp(null);
  await openPopover();
  assert.equal(await popover().locator('.account-popover-profile strong').textContent(), 'On this device');
  assert.match(await popover().textContent(), /Saved on this device.*Sign in for cloud sync/);
  const sidebar = await page.locator('.app-sidebar').boundingBox();
  const menu = await popover().boundingBox();
  assert.ok(menu.x >= sidebar.x + sidebar.width - 8, 'the menu opens to the right of the sidebar');
  await shoot('browser-popover-signed-out');
  await page.keyboard.press('Escape');
  await popover().waitFor({ state: 'detached' });
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Open account menu');
});

test('signed in, the menu shows the profile and the settings show the sign-in methods', async () => {
  await openApp(account.session);
  await page.locator('input[type=file]').setInputFiles({ name: 'usrguide.pdf', mimeType: 'application/pdf', buffer: readFileSync(realPdf) });
  await toast('Added to your bookshelf.');
  await page.getByRole('button', { name: 'Return home' }).first().click();
  await page.locator('.book-card').first().waitFor();

  await openPopover();
  await page.locator('.account-popover-profile strong', { hasText: 'Ada Lovelace' }).waitFor();
  assert.equal(await popover().locator('.account-avatar').first().textContent(), 'A');
  await shoot('browser-popover-signed-in');

  await popover().getByRole('button', { name: 'Account settings' }).click();
  await settings().waitFor();
  await settings().getByText('Not connected').first().waitFor();
  // A browser links Google on the account page; Apple only where the platform signs in with Apple.
  assert.equal(await settings().locator('.provider-row', { hasText: 'Google' }).getByRole('button', { name: 'Connect' }).count(), 1);
  assert.equal(await settings().locator('.provider-row', { hasText: 'Apple' }).getByRole('button').count(), 0);
  await shoot('browser-settings');
  await settings().locator('summary').click();
  await settings().getByLabel('Type DELETE ACCOUNT to confirm').fill('delete account');
  assert.equal(await settings().getByRole('button', { name: 'Permanently delete account and data' }).isDisabled(), true);
  await shoot('browser-settings-danger');
  await settings().getByRole('button', { name: 'Close' }).click();
});

test('a linking the service refuses shows its text and keeps no linking page', async () => {
  await openSettings();
  await service.control('POST', '/__test/faults', {
    method: 'POST',
    path: '/api/v1/auth/link/start',
    kind: 'status',
    status: 409,
    body: { error: 'Login method belongs to another account' },
  });
  await settings().locator('.provider-row', { hasText: 'Google' }).getByRole('button', { name: 'Connect' }).click();
  await toast('Login method belongs to another account');
  assert.equal(await settings().getByRole('button', { name: 'Open secure account-linking page' }).count(), 0);
  assert.equal(await settings().locator('.provider-row', { hasText: 'Google' }).getByRole('button', { name: 'Connect' }).isEnabled(), true);
  await settings().getByRole('button', { name: 'Close' }).click();
});

test('linking Google opens the checked account page; the row turns Connected when the reader comes back', async () => {
  // The service's own account page is not part of the stand-in: the tab gets a page of the test's.
  await browser.context.route(`${service.origin}/account?*`, (route) =>
    route.fulfill({ status: 200, contentType: 'text/html', body: '<p>Account page</p>' }),
  );
  await openSettings();
  const opened = browser.context.waitForEvent('page');
  await settings().locator('.provider-row', { hasText: 'Google' }).getByRole('button', { name: 'Connect' }).click();
  const tab = await opened;
  await tab.waitForURL(/\/account\?link=/);
  const [start] = await requestsTo(service, 'POST', '/api/v1/auth/link/start');
  assert.deepEqual(start.body, { provider: 'google' });
  const address = new URL(tab.url());
  assert.equal(address.origin + address.pathname, `${service.origin}/account`);
  await tab.close();

  await settings().getByRole('button', { name: 'Open secure account-linking page' }).waitFor();
  await service.control('POST', '/__test/links/complete', { link: address.searchParams.get('link') });
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  const google = settings().locator('.provider-row', { hasText: 'Google' });
  await google.getByText('Connected').first().waitFor();
  assert.equal(await google.locator('.provider-check').textContent(), '✓');
  assert.equal(await google.getByRole('button', { name: 'Connect' }).count(), 0);
  await settings().getByRole('button', { name: 'Close' }).click();
});

test('a deletion the service refuses leaves the account, the session and the library as they were', async () => {
  await service.control('DELETE', '/__test/requests');
  await service.control('POST', '/__test/faults', { method: 'DELETE', path: '/api/v1/me', kind: 'status', status: 500 });
  await openSettings();
  // A focus refresh may have rotated the session since it was stored: compare with the one of this moment.
  const session = await page.evaluate((key) => localStorage.getItem(key), sessionKey);
  await settings().locator('summary').click();
  await settings().getByLabel('Type DELETE ACCOUNT to confirm').fill(typedConfirmation);
  await settings().getByRole('button', { name: 'Permanently delete account and data' }).click();
  await toast('Could not delete account');
  const [call] = await requestsTo(service, 'DELETE', '/api/v1/me');
  assert.deepEqual(call.body, { confirmation: 'DELETE ACCOUNT' });
  assert.match(call.authorization, /^Bearer /);
  assert.equal(await settings().isVisible(), true);
  assert.equal(await page.evaluate((key) => localStorage.getItem(key), sessionKey), session);
  assert.equal(await page.locator('.book-card').count(), 1);
  assert.equal(await requestsTo(service, 'POST', '/api/v1/auth/logout').then((calls) => calls.length), 0);
  assert.equal(await accountExists(service, account.email), true);
  await shoot('browser-deletion-refused');
  await settings().getByRole('button', { name: 'Close' }).click();
});

test('a deletion the service accepts empties the library and signs out', async () => {
  await openSettings();
  await settings().locator('summary').click();
  await settings().getByLabel('Type DELETE ACCOUNT to confirm').fill(typedConfirmation);
  await settings().getByRole('button', { name: 'Permanently delete account and data' }).click();
  await toast('Your account and library have been deleted.');
  await settings().waitFor({ state: 'detached' });
  await page.locator('.empty-library').waitFor();
  assert.equal(await page.locator('.book-card').count(), 0);
  assert.equal(await page.evaluate((key) => localStorage.getItem(key), sessionKey), null);
  assert.equal(await accountExists(service, account.email), false);
  await openPopover();
  assert.equal(await popover().locator('.account-popover-profile strong').textContent(), 'On this device');
  await shoot('browser-after-deletion');

  // Read again from the device: nothing comes back.
  await page.reload();
  await page.locator('.empty-library').waitFor();
});
