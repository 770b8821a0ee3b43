// The account popover and settings in the real host, against the loopback
// account service and the loopback identity provider of the desktop Google
// sign-in. The page is the interface built at set-up with the stand-in as
// its service, loaded into the host's own origin, so the bridge, the native
// store and the host's Google sign-in are the real ones. Linking Google asks
// first and then runs the desktop sign-in; a Google account that another
// account holds is refused with its text; a deletion the service refuses
// changes nothing; one it accepts empties the library, its files and the
// stored session.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdtemp, readdir, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { serviceInterface } from '../prepared.mjs';
import { after, before, test } from 'node:test';

import { accountExists, newSignedInAccount, requestsTo, typedConfirmation } from '../browser/account-settings-sample.mjs';
import { serveFolder } from '../browser/static-server.mjs';
import { startAccountService } from '../standins/account-service.mjs';
import { startIdentityProvider } from '../standins/identity-provider.mjs';
import { installTestBrowser, readBrowserLog } from '../standins/system-browser.mjs';
import { makeFileChooser } from './file-chooser.mjs';
import { startHost, until } from './harness.mjs';
import { clientId, clientSecret, signInHostBinary, signInHostEnv } from './sign-in-host.mjs';

const googleSubject = '100000000000000000001'; // the identity provider's one account
const realPdf = '/usr/share/doc/texlive-doc/latex/base/usrguide.pdf';
const shots = process.env.TERVALON_SHOTS ?? '';

let home;
let provider;
let service;
let ui;
let site;
let chooser;
let host;
let browserLog;
let account;

async function shoot(name) {
  if (!shots) return;
  const file = await host.screenshot(`account-settings-${name}.png`);
  await import('node:fs/promises').then((fs) => fs.copyFile(file, path.join(shots, `host-${name}.png`)));
}

const shows = (text, selector = 'body') =>
  until(`"${text}" in ${selector}`, () =>
    host.execute('return [...document.querySelectorAll(arguments[1])].some((node) => node.textContent.includes(arguments[0]));', [text, selector]),
  );
// A notice hides 4.2 s after it shows: on a loaded machine it can come and go
// between two looks, so the page keeps a log of every notice (started before
// the action) and the wait reads the log.
const watchNotices = () => host.watchNotices();
const noticeShown = (text) => host.noticeShows(text);
const gone = (selector) => until(`${selector} to go`, async () => !(await host.execute('return document.querySelector(arguments[0]) !== null;', [selector])));
const count = (selector) => host.execute('return document.querySelectorAll(arguments[0]).length;', [selector]);

const clickButton = (name, within, options) => host.clickButton(name, within, options);

const clickSelector = (selector) => host.click(selector);

/** Types `text` into the field in place of what it holds (the confirmation stays typed from an earlier try), until it holds `text`. */
async function typeInto(selector, text) {
  await host.typeInto(selector, text);
  await until(`${selector} to hold what was typed`, () =>
    host.execute('return document.querySelector(arguments[0])?.value === arguments[1];', [selector, text]),
  );
}

const metaRow = async (id) => {
  const answer = await host.invoke('local_storage', { action: 'get', args: { table: 'meta', id } });
  assert.equal(answer.ok, true, answer.error);
  return answer.value?.value ?? null;
};
const bookFiles = async () => (await readdir(path.join(host.appData, 'books')).catch(() => [])).sort();

/** Loads the interface built for the stand-in into the host's origin; `session`: the stored session to start with, or null. */
const openApp = (session) => host.loadInterface(session, `${site.origin}/${ui.styles}`, `${site.origin}/${ui.script}`);

async function openSettings() {
  await clickButton('Open account menu');
  await clickButton('Account settings', '.account-popover');
  await until('the settings', () => host.execute("return document.querySelector('.settings-dialog') !== null;"));
}

const closeSettings = async () => {
  await clickButton('Close', '.settings-dialog .dialog-header');
  await gone('.settings-dialog');
};

before(async () => {
  home = await mkdtemp(path.join(os.tmpdir(), 'tervalon-account-settings-'));
  browserLog = path.join(home, 'browser.log');
  await installTestBrowser({ data: path.join(home, 'data'), config: path.join(home, 'config') }, browserLog);
  [provider, service] = await Promise.all([startIdentityProvider({ clientId, clientSecret }), startAccountService()]);
  ui = serviceInterface('desktopSignIn', service.origin);
  site = await serveFolder(ui.dir, { 'Access-Control-Allow-Origin': '*' });
  chooser = makeFileChooser(path.join(home, 'chooser'));
  host = await startHost({
    home,
    env: { ...chooser.env, ...signInHostEnv(provider, service.origin, site.origin) },
  });
  await host.waitForPage();
  account = await newSignedInAccount(service);
});

after(async () => {
  await host?.stop();
  await Promise.all([provider?.close(), service?.close(), site?.close()]);
  ui?.remove();
  if (home) await rm(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
});

test('the app\'s own page: the signed-out menu holds the update entry and opens beside the sidebar', async () => {
  await until('the library', () => host.execute("return document.querySelector('.app-library') !== null;"), 60_000);
  await clickButton('Open account menu');
  await shows('Check for updates', '.account-popover');
  const place = await host.execute(
    `const sidebar = document.querySelector('.app-sidebar').getBoundingClientRect();
     const menu = document.querySelector('.account-popover').getBoundingClientRect();
     return { sidebarRight: sidebar.right, menuLeft: menu.left, entryInside: document.querySelector('.account-popover').textContent.includes('Check for updates') };`,
  );
  assert.ok(place.menuLeft >= place.sidebarRight - 8, JSON.stringify(place));
  await shows('On this device', '.account-popover-profile');
  await shoot('popover-signed-out');
});

test('linking Google asks first; declining asks nothing of the service or the browser', async () => {
  await openApp(account.session);
  chooser.answer([`pick ${realPdf}`]);
  const seen = chooser.reports().length;
  await watchNotices();
  await clickButton('Add book', '.sidebar-nav');
  await chooser.nextReport(seen);
  await noticeShown('Added to your bookshelf. Start reading.');
  await clickButton('Return home');
  await until('the book card', async () => (await count('.book-card')) === 1);
  assert.equal((await bookFiles()).length, 1);

  await clickButton('Open account menu');
  await shows('Ada Lovelace', '.account-popover-profile');
  await shoot('popover-signed-in');
  await clickButton('Account settings', '.account-popover');
  const rows = () => host.execute("return [...document.querySelectorAll('.provider-row')].map((row) => [row.textContent, row.querySelectorAll('button').length]);");
  // The profile loads again whenever the session's token is refreshed (the window's focus does that), so wait for a load.
  const offered = JSON.stringify([['GoogleNot connectedConnect', 1], ['AppleNot connected', 0]]);
  await until('Google offered, Apple not: the desktop links Google only', async () => JSON.stringify(await rows()) === offered);
  await shoot('settings');

  await service.control('DELETE', '/__test/requests');
  await clickButton('Connect', '.provider-row');
  await shows('Link the Google account you authorize next to this Tervalon account?', '#app-dialog-title ~ *, .modal-backdrop');
  await shoot('link-question');
  await clickButton('Cancel', '.modal-backdrop form');
  await until('the Connect button again', () => host.execute("return document.querySelector('.provider-row button')?.disabled === false;"));
  assert.deepEqual(await requestsTo(service, 'GET', '/api/v1/auth/challenge'), []);
  assert.deepEqual(provider.requests, []);
});

test('a Google account that another account holds is refused with its text', async () => {
  const other = await newSignedInAccount(service, { name: 'holder', displayName: 'Holder' });
  await service.control('POST', '/__test/provider-accounts', { userId: other.userId, provider: 'google', subject: googleSubject });
  await clickButton('Connect', '.provider-row');
  await watchNotices();
  await clickButton('Confirm', '.modal-backdrop form');
  await noticeShown(
    'This Google account is already linked to another Tervalon account. Choose a different account, or use it to sign in to the original Tervalon account.',
  );
  assert.equal((await requestsTo(service, 'POST', '/api/v1/auth/link')).length, 1);
  assert.equal(provider.requests.length, 2, 'the desktop sign-in ran: authorization and token exchange');
  await shows('Not connected', '.provider-row');

  // The other account goes; its Google account is free again.
  const held = JSON.parse(other.session);
  const deleted = await fetch(`${service.origin}/api/v1/me`, {
    method: 'DELETE',
    headers: { authorization: `Bearer ${held.token}`, 'content-type': 'application/json' },
    body: JSON.stringify({ confirmation: typedConfirmation }),
  });
  assert.equal(deleted.status, 204);
});

test('accepting the question runs the desktop Google sign-in and links the account', async () => {
  await clickButton('Connect', '.provider-row');
  await clickButton('Confirm', '.modal-backdrop form');
  await shows('Connected', '.provider-row');
  const [link] = (await requestsTo(service, 'POST', '/api/v1/auth/link')).slice(-1);
  assert.deepEqual(Object.keys(link.body), ['provider', 'nonce', 'idToken']);
  assert.equal(link.body.provider, 'google');
  assert.equal(await count('.provider-check'), 1);
  const visits = await readBrowserLog(browserLog);
  assert.ok(visits.length >= 2, 'the reader went through the provider in the browser');
  await shoot('settings-linked');
  await closeSettings();
});

test('a deletion the service refuses leaves the library, its files and the session as they were', async () => {
  await service.control('POST', '/__test/faults', { method: 'DELETE', path: '/api/v1/me', kind: 'status', status: 500 });
  const filesBefore = await bookFiles();
  const sessionBefore = await metaRow('account-session');
  await openSettings();
  await clickSelector('.account-danger summary');
  await typeInto('.delete-account-label input', typedConfirmation);
  await watchNotices();
  await clickSelector('.account-danger .danger-button');
  await noticeShown('Could not delete account');
  assert.equal(await count('.book-card'), 1);
  assert.deepEqual(await bookFiles(), filesBefore);
  assert.equal(await metaRow('account-session'), sessionBefore);
  assert.equal(await accountExists(service, account.email), true);
  await shoot('deletion-refused');
  await closeSettings();
});

test('a deletion the service accepts empties the library and its files and signs out', async () => {
  await openSettings();
  await clickSelector('.account-danger summary');
  await typeInto('.delete-account-label input', typedConfirmation);
  await watchNotices();
  await clickSelector('.account-danger .danger-button');
  await noticeShown('Your account and library have been deleted.');
  await gone('.settings-dialog');
  await until('an empty library', async () => (await count('.book-card')) === 0);
  assert.deepEqual(await bookFiles(), []);
  assert.equal(await metaRow('account-session'), null);
  assert.equal(await host.execute("return localStorage.getItem('tervalon-account-session');"), null);
  assert.equal(await accountExists(service, account.email), false);
  await clickButton('Open account menu');
  await shows('On this device', '.account-popover-profile');
  await shoot('after-deletion');
  assert.ok(existsSync(host.appData));
});
