// The program as `make app` builds it by default names no desktop Google
// client, on either side: the page's sign-in fails as unconfigured without
// calling the host, and the host's own command, called with a well-formed
// client, answers that it has no desktop client instead of opening the
// provider. Neither is a failed call.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { preparedBundle } from '../prepared.mjs';
import { startHost } from './harness.mjs';

const NONCE = 'challenge_0123456789-unconfigured';

describe('sign-in in a build without a desktop client id', () => {
  let host;
  before(async () => {
    // The default program (build/app/tervalon), not a test build: its compiled-in settings are under test.
    host = await startHost();
    await host.waitForPage();
    await host.openPlainPage();
    await host.execute(await preparedBundle('nativeSignIn'));
    await host.watchCalls();
  });
  after(async () => {
    await host?.closeWindow();
    await host?.stop();
  });

  it('the page fails as unconfigured and asks the host nothing', async () => {
    const failure = await host.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.tervalonNativeSignIn.nativeGoogleCredential(arguments[0]).then(
         (value) => done({ value }),
         (error) => done({ name: error.name, reason: error.reason, message: error.message }));`,
      [NONCE],
    );
    assert.equal(failure.name, 'GoogleSignInError', JSON.stringify(failure));
    assert.equal(failure.reason, 'configuration');
    assert.match(failure.message, / \[configuration\]$/);
    assert.deepEqual((await host.calls()).filter((call) => call.cmd.includes('google_sign_in')), []);
  });

  it('the host answers that it has no desktop client, for any well-formed client the page names', async () => {
    for (const serverClientId of ['123456789012-web0123456789abcdefghijklmnopqrstu.apps.googleusercontent.com', '.apps.googleusercontent.com']) {
      assert.deepEqual(await host.invoke('plugin:native-auth|google_sign_in', { nonce: NONCE, serverClientId }), {
        ok: false,
        error: 'Missing desktop Google client ID',
      });
    }
  });
});
