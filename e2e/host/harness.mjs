// Drives the real host executable through WebKitWebDriver (run under Xvfb by
// e2e/run). Every host gets its own XDG folders in a temporary directory.
//
//   const host = await startHost();
//   await host.waitForPage();
//   const value = await host.invoke('plugin:path|basename', { path: '/a/b.txt' });
//   await host.stop();
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile, mkdir } from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../..');
export const hostBinary = process.env.TERVALON_HOST_BINARY ?? path.join(repoRoot, 'build/app/tervalon');
export const outputDir = path.join(repoRoot, 'e2e/output');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Keeps the last part of a stream's output for failure messages; reading it
// also keeps the pipe from filling up and blocking the app.
function tail(stream, limit = 16 * 1024) {
  let text = '';
  stream.on('data', (chunk) => {
    text = (text + chunk.toString()).slice(-limit);
  });
  return () => text;
}

export class WebDriverError extends Error {}

/**
 * Runs in the page (through execute): the place of the element under `selector`
 * and of the map's view, to tell when a card has stopped moving.
 */
export const placeScript = `const element = document.querySelector(arguments[0]);
  const card = element && (element.closest('.react-flow__node') ?? element);
  const view = document.querySelector('.react-flow__viewport');
  return card ? JSON.stringify([card.getBoundingClientRect(), view && view.style.transform]) : null;`;

/** Polls `check` every 100 ms until it gives a truthy value, which it returns. */
export async function until(what, check, timeoutMs = 15_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// `home`: the XDG root of an earlier host to start again on (its folders are
// then kept at stop); by default a fresh temporary one that stop() removes.
export async function startHost({ env = {}, args = [], home: reuse } = {}) {
  const home = reuse ?? (await mkdtemp(path.join(os.tmpdir(), 'tervalon-host-')));
  const folders = {
    home,
    data: path.join(home, 'data'),
    config: path.join(home, 'config'),
    cache: path.join(home, 'cache'),
    state: path.join(home, 'state'),
  };
  const exitFile = path.join(home, `exit-status-${process.pid}-${Date.now()}`);
  const identifier = 'app.tervalon.orvessa';
  const appData = path.join(folders.data, identifier);
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: {
      ...process.env,
      XDG_DATA_HOME: folders.data,
      XDG_CONFIG_HOME: folders.config,
      XDG_CACHE_HOME: folders.cache,
      XDG_STATE_HOME: folders.state,
      TERVALON_HOST_BINARY: hostBinary,
      TERVALON_EXIT_FILE: exitFile,
      // WebKit's helper processes write a GPU shader cache that can outlive
      // the window and race the removal of the temporary folders.
      MESA_SHADER_CACHE_DISABLE: 'true',
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const output = { stdout: tail(driver.stdout), stderr: tail(driver.stderr) };
  const base = `http://127.0.0.1:${port}`;

  async function request(method, route, body) {
    const response = await fetch(base + route, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) {
      const { error, message } = answer.value ?? {};
      throw new WebDriverError(`${method} ${route}: ${error}: ${message}\n${output.stderr()}`);
    }
    return answer.value;
  }

  for (let tries = 0; ; tries += 1) {
    try {
      const status = await request('GET', '/status');
      if (status.ready) break;
    } catch (error) {
      if (tries > 100) throw new Error(`WebKitWebDriver did not start: ${error}\n${output.stderr()}`);
    }
    await sleep(50);
  }

  const session = await request('POST', '/session', {
    capabilities: {
      alwaysMatch: {
        'webkitgtk:browserOptions': { binary: path.join(here, 'run-host.sh'), args: ['--automation', ...args] },
      },
    },
  });
  const sessionRoute = `/session/${session.sessionId}`;
  let stopped = false;

  const host = {
    folders,
    appData,
    output,
    request,
    sessionRoute,
    // Runs a script in the page; `args` and the result travel as JSON.
    execute: (script, scriptArgs = []) => request('POST', `${sessionRoute}/execute/sync`, { script, args: scriptArgs }),
    // The script's last argument is the callback that settles the call.
    executeAsync: (script, scriptArgs = []) =>
      request('POST', `${sessionRoute}/execute/async`, { script, args: scriptArgs }),

    /**
     * Clicks through WebDriver, as the reader does, the first button inside
     * `within` (a CSS selector) whose accessible label or text is `name`,
     * waiting a moment for buttons that show after an earlier click.
     */
    async clickButton(name, within = 'body') {
      await until(`a button named ${name} in ${within}`, () =>
        host.execute(
          `const [name, within] = arguments;
           const button = [...document.querySelectorAll(within + ' button')].find(
             (b) => b.getAttribute('aria-label') === name || b.textContent.trim() === name);
           if (!button) return false;
           button.setAttribute('data-e2e-target', '');
           return true;`,
          [name, within],
        ),
      );
      const found = await request('POST', `${sessionRoute}/element`, { using: 'css selector', value: '[data-e2e-target]' });
      await host.execute("document.querySelector('[data-e2e-target]').removeAttribute('data-e2e-target');");
      await request('POST', `${sessionRoute}/element/${Object.values(found)[0]}/click`, {});
    },

    /**
     * Loads an interface built elsewhere into the host's own origin, so the
     * bridge and the native store are the real ones: a page of the app's own
     * that holds no interface, then the build's style sheet and entry script
     * (their URLs), with `session` stored as the account session (null: none).
     * Waits for the library.
     */
    async loadInterface(session, styles, script) {
      await request('POST', `${sessionRoute}/url`, { url: 'tervalon://localhost/licenses-native.txt' });
      await host.waitForPage();
      await host.execute(
        `const [session, styles, script] = arguments;
         if (session) localStorage.setItem('tervalon-account-session', session);
         else localStorage.removeItem('tervalon-account-session');
         document.documentElement.innerHTML = '<head></head><body><div id="root"></div></body>';
         const sheet = document.createElement('link');
         sheet.rel = 'stylesheet';
         sheet.href = styles;
         document.head.append(sheet);
         const entry = document.createElement('script');
         entry.type = 'module';
         entry.crossOrigin = 'anonymous';
         entry.src = script;
         document.head.append(entry);`,
        [session, styles, script],
      );
      await until('the library', () => host.execute("return document.querySelector('.app-library') !== null;"), 30_000);
    },

    async waitForPage(timeoutMs = 20000) {
      const until = Date.now() + timeoutMs;
      for (;;) {
        const state = await host.execute(
          'return { ready: document.readyState, bridge: typeof window.__TERVALON_IPC__, url: location.href };',
        );
        if (state.ready === 'complete' && state.bridge === 'object') return state;
        if (Date.now() > until) throw new Error(`the page did not load: ${JSON.stringify(state)}`);
        await sleep(100);
      }
    },

    // Calls the host through the page's bridge. Resolves with
    // { ok: true, value } or { ok: false, error }; bytes travel as arrays of
    // numbers and come back as { bytes: [...] }.
    async invoke(cmd, payload, options) {
      return host.executeAsync(
        `const [cmd, payload, options, done] = arguments;
         const body = payload && payload.bytes ? new Uint8Array(payload.bytes) : payload;
         window.__TERVALON_IPC__.invoke(cmd, body, options).then(
           (value) => done({ ok: true, value: value instanceof ArrayBuffer ? { bytes: [...new Uint8Array(value)] } : value }),
           (error) => done({ ok: false, error: error instanceof Error ? 'Error: ' + error.message : error }));`,
        [cmd, payload ?? null, options ?? null],
      );
    },

    // Runs `fn` (an async function, with `arg`, both as JSON) in the page,
    // after the bundled `script` that defines window[globalName] when the page
    // does not have it yet; resolves with what `fn` resolves with.
    async runWithScript(script, globalName, fn, arg) {
      const answer = await host.executeAsync(
        `const [code, name, fn, arg, done] = arguments;
         if (!window[name]) {
           const element = document.createElement('script');
           element.textContent = code;
           document.head.append(element);
         }
         (0, eval)('(' + fn + ')')(arg).then((value) => done({ value }), (error) => done({ error: String(error && error.stack || error) }));`,
        [script, globalName, fn.toString(), arg ?? null],
      );
      if (answer.error !== undefined) throw new Error(answer.error);
      return answer.value;
    },

    async screenshot(name) {
      // Two animation frames, so what is painted is what the page shows.
      await host.executeAsync(
        'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));',
      );
      const data = await request('GET', `${sessionRoute}/screenshot`);
      await mkdir(outputDir, { recursive: true });
      const file = path.join(outputDir, name);
      await writeFile(file, Buffer.from(data, 'base64'));
      return file;
    },

    // Closes the window as the user would; resolves with the host's exit status.
    async closeWindow(timeoutMs = 10000) {
      await request('DELETE', `${sessionRoute}/window`).catch(() => {});
      return host.exitStatus(timeoutMs);
    },

    async exitStatus(timeoutMs = 10000) {
      const until = Date.now() + timeoutMs;
      for (;;) {
        const text = await readFile(exitFile, 'utf8').catch(() => '');
        if (text.trim() !== '') return Number(text.trim());
        if (Date.now() > until) return null;
        await sleep(50);
      }
    },

    async stop() {
      if (stopped) return;
      stopped = true;
      await request('DELETE', sessionRoute).catch(() => {});
      // The session's end closes the app; wait for it before its folders go.
      await host.exitStatus(5000);
      driver.kill('SIGTERM');
      await new Promise((resolve) => (driver.exitCode !== null ? resolve() : driver.once('exit', resolve)));
      await host.exitStatus(5000);
      await rm(exitFile, { force: true });
      if (!reuse) await rm(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    },
  };
  return host;
}
