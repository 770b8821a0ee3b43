// The sign-in screen in the real host, built against the loopback stand-in of
// the account service on its fixed port: e-mail sign-up, recovery and
// sign-out as in the browser, and Google through the host's own desktop
// sign-in (the loopback identity provider, and a test browser installed as
// the desktop's default that follows the authorization page). The device
// sign-in is not offered here: the host signs in with Google itself and
// offers no Apple.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  answerReplace,
  openSignIn,
  page,
  seededBook,
  signedIn,
  signInFlowTests,
  signOut,
  untilRead,
} from '../browser/sign-in-flows.mjs';
import { startAccountService } from '../standins/account-service.mjs';
import { readIdentityToken, startIdentityProvider } from '../standins/identity-provider.mjs';
import { installTestBrowser } from '../standins/system-browser.mjs';
import { startHost, until } from './harness.mjs';
import { clientId, clientSecret, signInHostBinary, signInHostEnv } from './sign-in-host.mjs';
import { preparedBundle } from '../prepared.mjs';

// The sign-in host's interface calls the service on this port (src/startup/CMakeLists.txt).
const servicePort = 47913;
// In the page: the field that a label names, or that has the name as its aria-label.
const labelledField = `(name) => {
  const label = [...document.querySelectorAll('label')].find((item) => item.textContent === name);
  return (label && document.getElementById(label.htmlFor)) ?? document.querySelector('input[aria-label="' + name + '"]');
}`;

let home;
let host;
let service;
let provider;
let storeScript;

async function marked(what, script, args) {
  await until(what, () => host.execute(script, args));
  return host.markedElement();
}

const ui = {
  async click(name) {
    const target = await marked(
      `a control named ${name}`,
      `const name = arguments[0];
       const control = [...document.querySelectorAll('button, a')].find((item) =>
         (item.getAttribute('aria-label') ?? item.textContent.trim()) === name && item.getClientRects().length > 0);
       if (!control) return false;
       control.setAttribute('data-e2e-target', '');
       return true;`,
      [name],
    );
    await host.clickElement(target);
  },
  async fill(label, text) {
    const target = await marked(
      `a field labelled ${label} that takes typing`,
      `const field = (${labelledField})(arguments[0]);
       if (!field || field.matches(':disabled')) return false;
       field.setAttribute('data-e2e-target', '');
       return true;`,
      [label],
    );
    await host.replaceText(target, text);
    await until(`the field labelled ${label} to hold what was typed`, () =>
      host.execute(`return (${labelledField})(arguments[0])?.value === arguments[1];`, [label, text]),
    );
  },
  read: (expression) => host.execute(`return (${expression});`),
  watchNotices: () => host.watchNotices(),
  noticeShows: (text) => host.noticeShows(text),
};

async function seedBook(title) {
  await host.runWithScript(
    storeScript,
    'tervalonStore',
    async (book) => {
      await window.tervalonStore.commitNewBook({ ...book, bytes: new Uint8Array(book.bytes).buffer }, []);
    },
    seededBook(title),
  );
  await host.execute('location.reload();');
  await until('the library after the reload', () => host.execute(`return document.querySelector('.app-library article') !== null;`));
}

const skip = !existsSync(signInHostBinary) && `${signInHostBinary} is not built`;

before(async () => {
  if (skip) return;
  home = await mkdtemp(path.join(os.tmpdir(), 'tervalon-sign-in-ui-'));
  await installTestBrowser({ data: path.join(home, 'data'), config: path.join(home, 'config') }, path.join(home, 'browser.log'));
  [service, provider, storeScript] = await Promise.all([
    startAccountService({ port: servicePort }),
    startIdentityProvider({ clientId, clientSecret }),
    preparedBundle('changeLog'),
  ]);
  host = await startHost({
    home,
    env: signInHostEnv(provider, service.origin),
  });
  await host.waitForPage();
  await until('the library', () => host.execute(`return document.querySelector('.app') !== null;`));
});

after(async () => {
  await host?.stop();
  await service?.close();
  await provider?.close();
  if (home) await rm(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
});

if (!skip) signInFlowTests(() => ({ ui, service, seedBook }));

test('Google through the host: the screen offers Google only; a refusal says nothing, a grant signs in', { skip }, async () => {
  await openSignIn(ui);
  assert.deepEqual(await ui.read(`[...document.querySelectorAll('.auth-provider')].map((button) => button.textContent)`), ['Google']);

  provider.decide('deny');
  await ui.click('Google');
  await untilRead(ui, 'the refused sign-in to end', `document.querySelector('.auth-provider').disabled`, false, 60_000);
  assert.deepEqual(await ui.read(`[${page.screenOpen}, ${page.notice}]`), [true, null]);

  await service.control('DELETE', '/__test/requests');
  await ui.click('Google');
  // The device's library belongs to the account of an earlier test.
  await answerReplace(ui, 'Confirm');
  await signedIn(ui);
  const authorization = provider.requests.filter((request) => request.path === '/o/oauth2/v2/auth').at(-1);
  assert.equal(authorization.query.client_id, clientId);
  const { requests } = await service.control('GET', '/__test/requests');
  const signIn = requests.find((request) => request.path === '/api/v1/auth/google');
  assert.equal(readIdentityToken(signIn.body.idToken).nonce, signIn.body.nonce);
  assert.equal(readIdentityToken(signIn.body.idToken).email, 'reader@example.com');
  await signOut(ui);
});
