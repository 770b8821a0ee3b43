// The desktop Google sign-in in the real host, from the page: the host opens
// the authorization page in the reader's browser (a test browser that follows
// the URL), the loopback stand-in of the identity provider sends it back to
// the host's callback, and the page receives the identity token, or the
// cancellation when the reader refuses.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startHost } from './harness.mjs';
import { clientId, clientSecret, signInHostBinary, signInHostEnv } from './sign-in-host.mjs';
import { readIdentityToken, startIdentityProvider } from '../standins/identity-provider.mjs';
import { installTestBrowser, readBrowserLog } from '../standins/system-browser.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const codeReceived = 'Google authorization received. Return to Tervalon to continue. You can close this tab.';
const cancelled = 'Sign-in cancelled. You can return to Tervalon.';
const pageText = (body) => /<p>(.*)<\/p>/.exec(body ?? '')?.[1];

describe('desktop Google sign-in in the host', { skip: !existsSync(signInHostBinary) && `${signInHostBinary} is not built` }, () => {
  let home;
  let provider;
  let host;
  let browserLog;

  before(async () => {
    home = await mkdtemp(path.join(os.tmpdir(), 'tervalon-sign-in-'));
    browserLog = path.join(home, 'browser.log');
    await installTestBrowser({ data: path.join(home, 'data'), config: path.join(home, 'config') }, browserLog);
    provider = await startIdentityProvider({ clientId, clientSecret });
    host = await startHost({
      home,
      env: signInHostEnv(provider),
    });
    await host.waitForPage();
  });

  after(async () => {
    await host?.stop();
    await provider?.close();
    if (home) await rm(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  const signIn = (nonce) =>
    host.invoke('plugin:native-auth|google_sign_in', { nonce, serverClientId: '0-web.apps.googleusercontent.com' });

  // The browser writes its log once it has read the last page.
  async function browserVisits(count) {
    for (let i = 0; i < 200; i += 1) {
      const visits = await readBrowserLog(browserLog);
      if (visits.length >= count) return visits;
      await sleep(50);
    }
    return readBrowserLog(browserLog);
  }

  it('returns the identity token that the provider issued for the page nonce', async () => {
    const nonce = 'challenge_0123456789-abcdefXYZ';
    const answer = await signIn(nonce);
    assert.equal(answer.ok, true, JSON.stringify(answer));
    assert.deepEqual(Object.keys(answer.value), ['idToken']);
    const claims = readIdentityToken(answer.value.idToken);
    assert.equal(claims.nonce, nonce);
    assert.equal(claims.aud, clientId, 'signed in as the desktop client, whatever ID the page named');

    const [authorization, exchange] = provider.requests;
    assert.deepEqual(authorization.pairs, [
      'client_id', 'redirect_uri', 'response_type', 'scope', 'state', 'nonce', 'code_challenge',
      'code_challenge_method', 'prompt',
    ]);
    assert.equal(authorization.answer, 'grant');
    assert.equal(exchange.contentType, 'application/x-www-form-urlencoded');
    assert.deepEqual(exchange.pairs, ['client_id', 'client_secret', 'code', 'code_verifier', 'redirect_uri', 'grant_type']);
    assert.equal(exchange.form.redirect_uri, authorization.query.redirect_uri);
    assert.equal(exchange.answer, 200, 'the verifier matched the challenge');

    const [visit] = await browserVisits(1);
    assert.equal(visit.error, undefined);
    const shown = visit.steps.at(-1);
    assert.match(shown.url, /^http:\/\/127\.0\.0\.1:\d+\/oauth2callback\?state=/);
    assert.equal(shown.status, 200);
    assert.equal(pageText(shown.body), codeReceived);
    assert.equal(shown.headers['cache-control'], 'no-store');
  });

  it('returns the cancellation when the reader refuses, and redeems nothing', async () => {
    provider.decide('deny');
    const before = provider.requests.length;
    assert.deepEqual(await signIn('challenge_refused_0123456789'), { ok: true, value: { cancelled: true } });
    assert.deepEqual(provider.requests.slice(before).map((request) => request.path), ['/o/oauth2/v2/auth']);
    const visits = await browserVisits(2);
    const shown = visits[1].steps.at(-1);
    assert.equal(shown.status, 200);
    assert.equal(pageText(shown.body), cancelled);
  });

  it('refuses a second sign-in while the first waits for the reader', async () => {
    provider.decide('hold');
    // WebDriver runs one script at a time: the first call is left running in the page.
    await host.execute(
      `window.firstSignIn = null;
       window.__TERVALON_IPC__.invoke('plugin:native-auth|google_sign_in', arguments[0]).then(
         (value) => { window.firstSignIn = { ok: true, value }; },
         (error) => { window.firstSignIn = { ok: false, error }; });
       return true;`,
      [{ nonce: 'challenge_first_0123456789', serverClientId: '0-web.apps.googleusercontent.com' }],
    );
    for (let i = 0; i < 200 && !provider.requests.some((request) => request.answer === undefined); i += 1) {
      await sleep(50);
    }
    assert.deepEqual(await signIn('challenge_second_0123456789'), { ok: false, error: 'Google sign-in is already open' });

    provider.release('grant');
    let first = null;
    for (let i = 0; i < 200 && first === null; i += 1) {
      await sleep(50);
      first = await host.execute('return window.firstSignIn;');
    }
    assert.equal(first?.ok, true, JSON.stringify(first));
    assert.equal(readIdentityToken(first.value.idToken).nonce, 'challenge_first_0123456789');
  });
});
