// The interface's account calls inside the real host against the loopback
// stand-in of the account service: from the page's origin tervalon://localhost
// to loopback http, through the service's CORS. The session's host copy lives
// in the library's meta row in tervalon.sqlite (owner-only), and the record
// clock reads the exposed server-time header. The modules run in a plain page
// of the app's origin: the interface's own page admits no outside origin but
// the service its build names, and this host's web view lets the stand-in through.
import assert from 'node:assert/strict';
import { readdir, readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { accountFlowTests, accountGlobal, pageCall } from '../browser/account-flows.mjs';
import { appOrigin, startAccountService } from '../standins/account-service.mjs';
import { allowingOrigins, startHost } from './harness.mjs';
import { preparedBundle } from '../prepared.mjs';

let host;
let service;
let page;

const metaRow = async (id) => {
  const answer = await host.invoke('local_storage', { action: 'get', args: { table: 'meta', id } });
  assert.equal(answer.ok, true, answer.error);
  return answer.value;
};

/** The page's own first store call runs the one-time library move; the modules load after it. */
async function pageSettled() {
  for (let tries = 0; tries < 200; tries += 1) {
    if (await metaRow('indexeddb-migrated')) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('the page never finished its library move');
}

before(async () => {
  let accountScript;
  [service, accountScript] = await Promise.all([startAccountService(), preparedBundle('account')]);
  host = await startHost({ env: allowingOrigins(service.origin) });
  await host.waitForPage();
  await pageSettled();
  await host.openPlainPage();
  await host.execute(accountScript);
  assert.equal(await host.execute(`return typeof window.${accountGlobal};`), 'object');
  page = {
    origin: appOrigin,
    run: (body, ...args) =>
      host.executeAsync(`const done = arguments[arguments.length - 1];
        const args = Array.prototype.slice.call(arguments, 0, -1);
        ${pageCall(body)}.then(done);`, args),
    hostCopy: async () => (await metaRow('account-session'))?.value ?? null,
  };
});

after(async () => {
  await host?.closeWindow();
  await host?.stop();
  await service?.close();
});

accountFlowTests(() => ({ page, service }));

test('the session is kept in the owner-only database; no token, password or code reaches output or logs', async () => {
  const session = JSON.parse(await page.hostCopy());
  assert.equal((await metaRow('account-owner')).value, session.userId);
  for (const name of (await readdir(host.appData)).filter((entry) => entry.startsWith('tervalon.sqlite'))) {
    const { mode } = await stat(path.join(host.appData, name));
    assert.equal(mode & 0o777, 0o600, `${name} is readable by others`);
  }

  const { requests } = await service.control('GET', '/__test/requests');
  const secrets = new Set([session.token, session.refreshToken]);
  for (const request of requests) {
    if (request.authorization) secrets.add(request.authorization.replace(/^Bearer /, ''));
    for (const field of ['password', 'code', 'token', 'refreshToken']) {
      if (typeof request.body?.[field] === 'string') secrets.add(request.body[field]);
    }
  }
  const logFolder = path.join(host.folders.state, path.basename(host.appData), 'logs');
  const logs = await Promise.all(
    (await readdir(logFolder).catch(() => [])).map((name) => readFile(path.join(logFolder, name), 'utf8')),
  );
  const written = [host.output.stdout(), host.output.stderr(), ...logs].join('\n');
  for (const secret of secrets) {
    // Whole words only: a six-digit code may well occur inside a longer number.
    const escaped = secret.replace(/[.*+?^${}()|[\]\\-]/g, '\\$&');
    const alone = new RegExp(`(?<![\\w-])${escaped}(?![\\w-])`);
    assert.equal(alone.test(written), false, 'a secret reached the output');
  }
});
