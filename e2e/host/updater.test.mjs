// Self-update in the real host: the start-up check finds a newer version on a
// loopback endpoint, the dialog shows the download's progress, and installing
// puts the signed package in place of the running executable and starts it.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { copyFile, mkdtemp, readFile, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { hostBinary, repoRoot, startHost } from './harness.mjs';
import { makeSigningKey, makeTestCertificates, startUpdateEndpoint } from '../standins/update-endpoint.mjs';

// The host build that lets a test name the endpoint, key and authority.
const updateHostBinary =
  process.env.TERVALON_UPDATE_HOST_BINARY ?? path.join(repoRoot, 'build/app/tervalon-update-e2e');
const endpointPath = '/api/v1/updates/linux/x86_64/1.1.2';
const packagePath = '/packages/tervalon-1.2.0';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The "new version": a script that notes its arguments and ends. The padding
// gives the download something to show.
function newProgram() {
  const script = '#!/bin/sh\nprintf \'%s\\n\' "$@" > "$TERVALON_TEST_UPDATE_MARKER"\nexit 0\n';
  return Buffer.from(script + `# ${'x'.repeat(78)}\n`.repeat(24000));
}

// What the page shows of the update flow.
const readFlow = `
  const dialog = document.querySelector('.windows-update-dialog');
  const progress = dialog && dialog.querySelector('progress');
  return {
    buttons: [...document.querySelectorAll('button')].map((button) => button.textContent.trim()),
    status: dialog ? dialog.querySelector('[role=status]').textContent : null,
    progress: progress ? { value: progress.getAttribute('value'), max: progress.getAttribute('max') } : null,
  };`;

async function waitForFlow(host, what, test, timeoutMs = 60_000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const flow = await host.execute(readFlow);
    if (test(flow)) return flow;
    if (Date.now() > until) assert.fail(`${what}: ${JSON.stringify(flow)}`);
    await sleep(50);
  }
}

// Presses the button whose text (or accessible label) is `label`.
const pressButton = (host, label) =>
  host.execute(
    `const button = [...document.querySelectorAll('button')].find(
       (b) => b.textContent.trim() === arguments[0] || b.getAttribute('aria-label') === arguments[0]);
     button.click(); return true;`,
    [label],
  );

// The update entry sits in the account menu: opens the menu once its button is there.
async function openAccountMenu(host) {
  for (let i = 0; i < 400; i += 1) {
    const opened = await host.execute(
      `const button = document.querySelector('button[aria-label="Open account menu"]');
       if (!button) return false;
       if (button.getAttribute('aria-expanded') !== 'true') button.click();
       return true;`,
    );
    if (opened) return;
    await sleep(50);
  }
  assert.fail('the account menu button never showed');
}

describe('self-update in the host', { skip: !existsSync(updateHostBinary) && `${updateHostBinary} is not built` }, () => {
  let folder;
  let endpoint;
  let host;
  let executable;
  let marker;
  const program = newProgram();

  before(async () => {
    folder = await mkdtemp(path.join(os.tmpdir(), 'tervalon-update-'));
    const certificates = makeTestCertificates(folder);
    const key = makeSigningKey();
    const answers = {};
    endpoint = await startUpdateEndpoint({ certificates, answers, packages: { [packagePath]: program } });
    answers[endpointPath] = {
      version: '1.2.0',
      notes: 'Faster page turns.',
      pub_date: '2026-11-02T10:00:00Z',
      platforms: {
        'linux-x86_64': {
          url: endpoint.origin + packagePath,
          signature: key.sign(program, 'timestamp:1793613600\tfile:tervalon\tversion:1.2.0'),
        },
      },
    };
    // The install replaces the executable it runs from: run a copy.
    executable = path.join(folder, 'tervalon');
    await copyFile(updateHostBinary, executable);
    marker = path.join(folder, 'started-with');
    host = await startHost({
      env: {
        TERVALON_HOST_BINARY: executable,
        TERVALON_TEST_UPDATE_ENDPOINT: `${endpoint.origin}/api/v1/updates/linux/{{arch}}/{{current_version}}`,
        TERVALON_TEST_UPDATE_PUBKEY: key.publicKeySetting,
        TERVALON_TEST_UPDATE_AUTHORITY: certificates.authorityFile,
        TERVALON_TEST_UPDATE_MARKER: marker,
      },
    });
    await host.waitForPage();
  });

  after(async () => {
    await host?.stop();
    await endpoint?.close();
    if (folder) await rm(folder, { recursive: true, force: true });
  });

  const waitFor = (what, test, timeoutMs) => waitForFlow(host, what, test, timeoutMs);
  const press = (label) => pressButton(host, label);

  it('offers, downloads and installs the new version, which then starts', async () => {
    await openAccountMenu(host);
    await waitFor('the menu shows the new version', (flow) => flow.buttons.includes('New version available'));
    assert.deepEqual(endpoint.requested, [endpointPath]);

    await press('New version available');
    await waitFor('the dialog shows the offer', (flow) => flow.status === 'New version available · 1.2.0');
    await host.screenshot('update-offered.png');

    await press('Download update');
    const midway = await waitFor(
      'the download shows its progress',
      (flow) => flow.progress && Number(flow.progress.value) > 0 && Number(flow.progress.value) < program.length,
    );
    assert.equal(midway.status, 'Downloading update… · 1.2.0');
    assert.equal(Number(midway.progress.max), program.length);
    await host.screenshot('update-downloading.png');
    endpoint.releasePackages();
    await waitFor('the package is ready', (flow) => flow.status === 'Update ready to install · 1.2.0');

    // The click ends this program: WebDriver's answer to it may never come.
    await press('Install and restart').catch(() => {});
    assert.equal(await host.exitStatus(60_000), 0, 'the old program ends once the new one runs');
    for (const until = Date.now() + 60_000; !existsSync(marker) && Date.now() < until; ) await sleep(50);
    assert.ok((await readFile(marker, 'utf8')).split('\n').includes('--automation'), 'the new program started');
    assert.ok((await readFile(executable)).equals(program), 'the executable is the new program');
    assert.deepEqual(endpoint.requested, [endpointPath, packagePath]);
  });
});

// The shipped build has no service and no update key: its start-up check fails
// at once, and that failure waits in the dialog until the reader opens it.
describe('self-update in the default build', { skip: !existsSync(hostBinary) && `${hostBinary} is not built` }, () => {
  it('keeps the failed start-up check out of sight until the dialog is opened', async () => {
    const host = await startHost();
    try {
      await host.waitForPage();
      const refused = await host.invoke('plugin:updater|check', { timeout: 15000 });
      assert.deepEqual(refused, { ok: false, error: 'no update endpoint is configured' });
      await openAccountMenu(host);
      const quiet = await waitForFlow(host, 'the menu offers a check', (flow) => flow.buttons.includes('Check for updates'));
      assert.equal(quiet.status, null, 'no dialog opens by itself');
      const pageText = () => host.execute('return document.body.textContent;');
      assert.ok(!(await pageText()).includes('Update failed'));

      await pressButton(host, 'Check for updates');
      await waitForFlow(host, 'the dialog shows the failure', (flow) =>
        flow.status === 'Update failed. Check your connection and try again.' && flow.buttons.includes('Try again'));
      await pressButton(host, 'Close');
      await waitForFlow(host, 'the dialog closes', (flow) => flow.status === null);
      assert.ok(!(await pageText()).includes('Update failed'));
    } finally {
      await host.stop();
    }
  });
});
