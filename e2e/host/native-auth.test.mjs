// The native-auth plugin in the real host, called from the page: every
// command's answer, the argument errors that name key and command, the order
// of the sign-in checks, one answer for each of many overlapping calls, and
// the permission check in front of the plugin.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startHost } from './harness.mjs';

const NONCE = 'nonce-0123456789_abc';
const CLIENT_ID = '1234-abc.apps.googleusercontent.com';
const NOT_CONFIGURED = 'Native analytics is not configured for this platform';

const missing = (command, key) =>
  `invalid args \`${key}\` for command \`${command}\`: command ${command} missing required key ${key}`;
const wrongType = (command, key, found, expected) =>
  `invalid args \`${key}\` for command \`${command}\`: invalid type: ${found}, expected ${expected}`;

describe('native-auth commands in the host', () => {
  let host;
  before(async () => {
    host = await startHost();
    await host.waitForPage();
  });
  after(async () => {
    await host?.closeWindow();
    await host?.stop();
  });

  const call = (command, payload) => host.invoke(`plugin:native-auth|${command}`, payload);

  it('answers each command as it is specified for this platform', async () => {
    const cases = [
      ['google_sign_out', undefined, { ok: true, value: null }],
      ['google_sign_out', { app: 'other', nonce: 1 }, { ok: true, value: null }],
      ['google_sign_in', { nonce: 'short', serverClientId: 'not a client' }, { ok: false, error: 'Invalid authorization challenge' }],
      ['google_sign_in', { nonce: NONCE, serverClientId: 'not a client' }, { ok: false, error: 'Invalid Google server client ID' }],
      ['google_sign_in', { nonce: 'short' }, { ok: false, error: missing('google_sign_in', 'serverClientId') }],
      ['google_sign_in', { nonce: NONCE, server_client_id: CLIENT_ID }, { ok: false, error: missing('google_sign_in', 'serverClientId') }],
      ['google_sign_in', { serverClientId: CLIENT_ID }, { ok: false, error: missing('google_sign_in', 'nonce') }],
      ['google_sign_in', [NONCE, CLIENT_ID], { ok: false, error: missing('google_sign_in', 'nonce') }],
      // This build names no desktop client: a sign-in that passes its checks cannot start.
      ['google_sign_in', { nonce: NONCE, serverClientId: CLIENT_ID }, { ok: false, error: 'Missing desktop Google client ID' }],
      ['sign_in', { nonce: NONCE }, { ok: false, error: 'Apple login is available only in the native Apple app' }],
      ['sign_in', { nonce: 'abcdefghijklmnop=' }, { ok: false, error: 'Invalid authorization challenge' }],
      ['sign_in', { nonce: null }, { ok: false, error: wrongType('sign_in', 'nonce', 'null', 'a string') }],
      ['pick_document', { path: '/a.pdf', name: 'a.pdf', cancelled: false }, { ok: false, error: 'Use the platform book picker' }],
      ['pick_document', undefined, { ok: false, error: 'Use the platform book picker' }],
      ['open_dictionary', { word: "don't" }, { ok: false, error: 'Use the platform dictionary' }],
      ['open_dictionary', { word: 'don\u2019t' }, { ok: false, error: 'Select one English word' }],
      ['open_dictionary', { word: 3 }, { ok: false, error: wrongType('open_dictionary', 'word', 'integer `3`', 'a string') }],
      ['analytics_event', { name: 'screen_view', screen: 'shelf' }, { ok: false, error: NOT_CONFIGURED }],
      ['analytics_event', { name: 'book_imported', screen: null }, { ok: false, error: NOT_CONFIGURED }],
      ['analytics_event', { name: 'excerpt_created', screen: '' }, { ok: false, error: 'Unsupported analytics event' }],
      ['analytics_event', { name: 'Screen_view' }, { ok: false, error: 'Unsupported analytics event' }],
      ['analytics_event', { name: 'unknown', screen: 5 }, { ok: false, error: wrongType('analytics_event', 'screen', 'integer `5`', 'a string') }],
      ['analytics_event', { screen: 5 }, { ok: false, error: missing('analytics_event', 'name') }],
      ['analytics_consent', { accepted: false }, { ok: false, error: NOT_CONFIGURED }],
      ['analytics_consent', { accepted: 'true' }, { ok: false, error: wrongType('analytics_consent', 'accepted', 'string "true"', 'a boolean') }],
    ];
    for (const [command, payload, expected] of cases) {
      assert.deepEqual(await call(command, payload), expected, `${command} ${JSON.stringify(payload)}`);
    }
  });

  it('refuses a raw-bytes payload for every payload argument, and signs out all the same', async () => {
    assert.deepEqual(await call('google_sign_out', { bytes: [1, 2, 3] }), { ok: true, value: null });
    assert.deepEqual(await call('sign_in', { bytes: [1, 2, 3] }), {
      ok: false,
      error: 'invalid args `nonce` for command `sign_in`: command sign_in expected a value for key nonce but the IPC call used a bytes payload',
    });
  });

  it('answers a hundred overlapping calls, each with its own answer', async () => {
    const settled = await host.executeAsync(
      `const done = arguments[0];
       const calls = Array.from({ length: 100 }, (_, i) => {
         const [cmd, payload] = [
           ['google_sign_out', {}],
           ['open_dictionary', { word: i % 2 ? 'word' : 'two words' }],
           ['analytics_event', { name: 'screen_view', screen: i % 2 ? 'reader' : 'Reader' }],
           ['sign_in', { nonce: 'n'.repeat(10 + i) }],
         ][i % 4];
         return window.__TERVALON_IPC__.invoke('plugin:native-auth|' + cmd, payload).then(
           (value) => ({ i, ok: true, value }),
           (error) => ({ i, ok: false, error }));
       });
       Promise.all(calls).then(done);`,
    );
    assert.equal(settled.length, 100);
    for (const { i, ok, value, error } of settled) {
      const expected = [
        { ok: true, value: null },
        { ok: false, error: i % 2 ? 'Use the platform dictionary' : 'Select one English word' },
        { ok: false, error: i % 2 ? NOT_CONFIGURED : 'Unsupported analytics event' },
        {
          ok: false,
          error: 10 + i <= 128 && 10 + i >= 16
            ? 'Apple login is available only in the native Apple app'
            : 'Invalid authorization challenge',
        },
      ][i % 4];
      assert.deepEqual(ok ? { ok, value } : { ok, error }, expected, `call ${i}`);
    }
  });

  // The program grants all seven; the native door test takes each grant away in turn.
  it('refuses native-auth names that the permission set does not grant', async () => {
    for (const command of ['Sign_in', 'google_sign_in ', 'google_signin']) {
      assert.deepEqual(await call(command, { nonce: NONCE, serverClientId: CLIENT_ID }), {
        ok: false,
        error: `Command plugin:native-auth|${command} not allowed by ACL`,
      });
    }
  });
});
