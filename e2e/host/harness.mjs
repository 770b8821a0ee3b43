// Drives the real host executable through WebKitWebDriver. Every host gets its
// own Xvfb display and its own XDG folders in a temporary directory, so test
// files can run side by side.
//
//   const host = await startHost();
//   await host.waitForPage();
//   const value = await host.invoke('plugin:path|basename', { path: '/a/b.txt' });
//   await host.stop();
import { execFile, spawn } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, readlinkSync, realpathSync } from 'node:fs';
import { mkdtemp, readFile, rm, mkdir } from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { endProcesses } from '../fixtures/process-memory.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../..');
export const hostBinary = process.env.TERVALON_HOST_BINARY ?? path.join(repoRoot, 'build/app/tervalon');
// Reads the display for screenshots (screen-shot.c), built beside the host.
const screenShotProgram = path.join(path.dirname(hostBinary), 'e2e-modules/tervalon-screen-shot');
// The same program whose web view may also load from the loopback stand-ins a
// test names; the shipped one loads from no origin outside the app but those
// its build settings name.
export const e2eHostBinary = process.env.TERVALON_E2E_HOST_BINARY ?? path.join(path.dirname(hostBinary), 'tervalon-e2e');

/** The environment for startHost that lets the web view load from the loopback `origins` too. */
export const allowingOrigins = (...origins) => ({
  TERVALON_HOST_BINARY: e2eHostBinary,
  TERVALON_TEST_ALLOWED_ORIGINS: origins.join(' '),
});
export const outputDir = path.join(repoRoot, 'e2e/output');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Listening ports come from below the kernel's range for outgoing connections'
// local ports (/proc/sys/net/ipv4/ip_local_port_range), so that a chosen port
// is not taken by some connection between the check and the listener's bind;
// only another test's own choice can still take it, which the callers survive.
const listenPorts = (() => {
  let low = 32768;
  try {
    low = Number(readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]) || low;
  } catch {
    // Not Linux's proc: keep the common default.
  }
  const first = Math.max(10000, low - 12000);
  return { first, count: Math.max(1000, low - first) };
})();

function portIsFree(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.unref();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

async function freePort() {
  for (;;) {
    const port = listenPorts.first + Math.floor(Math.random() * listenPorts.count);
    if (await portIsFree(port)) return port;
  }
}

// What WebKit prints when the host's inspector server could not listen: the
// driver then waits for a session that no host will ever answer (or reaches
// another test's host on that port).
const inspectorNotListening = /Failed to start remote inspector server/;

class InspectorPortTaken extends Error {}

/**
 * Settles with `pending`, or fails as soon as `output()` shows that the
 * host's inspector did not listen, aborting `controller`'s request.
 */
async function unlessInspectorFailed(pending, output, controller) {
  let watching = true;
  const watch = (async () => {
    while (watching) {
      if (inspectorNotListening.test(output())) {
        controller.abort();
        throw new InspectorPortTaken(`the host's inspector could not listen: ${output().slice(-400)}`);
      }
      await sleep(100);
    }
  })();
  try {
    return await Promise.race([pending, watch]);
  } finally {
    watching = false;
    watch.catch(() => {});
  }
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

/** Says on the file's output what a wait gave up on, and what was done instead. */
function note(text) {
  process.stderr.write(`# harness: ${text}\n`);
}

/** Whether `child` has ended, or ends within `ms`. */
function endsWithin(child, ms) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve(true);
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      resolve(true);
    };
    const timer = setTimeout(() => {
      child.off('exit', done);
      resolve(false);
    }, ms);
    child.once('exit', done);
  });
}

/**
 * Ends `child`, a program the harness started (`what` names it): SIGTERM, then
 * SIGKILL when it has not ended `graceMs` later. Fails, saying so, when even
 * that does not end it within 5 s.
 */
export async function endChild(child, what, graceMs = 10_000) {
  if (await endsWithin(child, 0)) return;
  child.kill('SIGTERM');
  if (await endsWithin(child, graceMs)) return;
  note(`${what} (pid ${child.pid}) did not end within ${graceMs / 1000} s of SIGTERM: killing it`);
  child.kill('SIGKILL');
  if (!(await endsWithin(child, 5_000))) throw new Error(`${what} (pid ${child.pid}) did not end within 5 s of SIGKILL`);
}

/**
 * An Xvfb display of its own (Xvfb picks a free number and tells it on fd 3),
 * so no window, pointer or clipboard of another test's host is on it.
 */
const displayStartMs = 30_000;

export async function startDisplay() {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x900x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  const errors = tail(server.stderr);
  let timer;
  const number = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (chunk) => {
      text += chunk.toString();
      if (text.includes('\n')) resolve(text.trim());
    });
    server.once('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it had a display: ${errors()}`)));
    server.once('error', reject);
    timer = setTimeout(() => reject(new Error(`Xvfb gave no display number within ${displayStartMs / 1000} s: ${errors()}`)), displayStartMs);
  })
    .catch(async (error) => {
      await endChild(server, 'Xvfb');
      throw error;
    })
    .finally(() => clearTimeout(timer));
  return {
    display: `:${number}`,
    stop: () => endChild(server, 'Xvfb'),
  };
}

/**
 * Runs in the page (through execute): the place of the element under `selector`
 * and of the map's view, to tell when a card has stopped moving.
 */
export const placeScript = `const element = document.querySelector(arguments[0]);
  const card = element && (element.closest('.react-flow__node') ?? element);
  const view = document.querySelector('.react-flow__viewport');
  return card ? JSON.stringify([card.getBoundingClientRect(), view && view.style.transform]) : null;`;

// Runs in the page: keeps a log of the texts the notice line (.toast) has
// shown, from the first look on, and answers where `text` is in it after the
// entry `after` of the page `page`, and whether the line shows it now.
const noticeLogScript = `const [text, after, page] = arguments;
  let log = window.__tervalonNotices;
  if (!log) {
    log = window.__tervalonNotices = { page: Math.random().toString(36).slice(2), entries: [] };
    let shown = null;
    const look = () => {
      const now = document.querySelector('.toast')?.textContent ?? null;
      if (now !== shown && now) log.entries.push(now);
      shown = now;
    };
    new MutationObserver(look).observe(document.documentElement, { childList: true, subtree: true, characterData: true });
    look();
  }
  const from = log.page === page ? after : 0;
  return { page: log.page, index: log.entries.indexOf(text, from), length: log.entries.length,
    now: document.querySelector('.toast')?.textContent === text };`;

// Runs in the page: wraps fetch once, so that every bridge call from then on
// is logged with its command, its JSON body, its body's length and whether its answer has been
// read. The bridge calls fetch at call time and settles the call right after
// reading the answer's body, so "answered" comes just before the caller resumes.
const callLogScript = `if (!window.__tervalonCalls) {
    const calls = window.__tervalonCalls = [];
    const plain = window.fetch;
    window.fetch = (url, init) => {
      const body = typeof init?.body === 'string' ? init.body : null;
      // Book bytes ride the host's loopback road (its path is the run's key), named here as the door's commands of the same reads.
      const road = /^http:\\/\\/127\\.0\\.0\\.1:\\d+\\/[0-9a-f]{64}$/.test(String(url));
      const entry = { cmd: road ? (JSON.parse(body).ranges ? 'read_book_ranges' : 'read_book_range')
          : decodeURIComponent(String(url).replace(/^ipc:\\/\\/localhost\\//, '')),
        road,
        body,
        bytes: typeof init?.body === 'string' ? init.body.length : init?.body?.byteLength ?? 0, answered: false };
      calls.push(entry);
      return plain(url, init).then((response) => {
        for (const name of ['text', 'arrayBuffer', 'json']) {
          const read = response[name].bind(response);
          response[name] = () => read().finally(() => { entry.answered = true; });
        }
        return response;
      }, (error) => { entry.answered = true; throw error; });
    };
  }`;

// Control+A (Control pressed, A, Control released) and Backspace, as WebDriver keys.
const selectAllAndErase = '\uE009a\uE009\uE003';

/** Polls `check` every 100 ms until it gives a truthy value, which it returns. */
export async function until(what, check, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

/**
 * Drags with the main mouse button through WebDriver, as the reader does:
 * presses at `from` (reached in `firstMs`), moves a few pixels first when
 * `nudge`, then to `to` in `steps` even steps of `stepMs` each, and lets go,
 * after `whileOver` has run with the button still down when one is given.
 * By default by way of the middle.
 */
export async function mouseDrag(host, from, to, { steps = 2, stepMs = 50, firstMs = 0, nudge = false, whileOver } = {}) {
  const move = (point, duration) => ({ type: 'pointerMove', origin: 'viewport', x: Math.round(point.x), y: Math.round(point.y), duration });
  const mouse = (actions) =>
    host.request('POST', `${host.sessionRoute}/actions`, {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
    });
  const path = Array.from({ length: steps }, (_, i) => ({
    x: from.x + ((to.x - from.x) * (i + 1)) / steps,
    y: from.y + ((to.y - from.y) * (i + 1)) / steps,
  }));
  const held = [
    move(from, firstMs),
    { type: 'pointerDown', button: 0 },
    ...(nudge ? [move({ x: from.x + 6, y: from.y + 6 }, stepMs)] : []),
    ...path.map((point) => move(point, stepMs)),
  ];
  const release = { type: 'pointerUp', button: 0 };
  if (whileOver) {
    await mouse(held);
    await whileOver();
    await mouse([release]);
  } else {
    await mouse([...held, release]);
  }
  await host.request('DELETE', `${host.sessionRoute}/actions`);
}

/** The longest any call of the driver may take: a new session starts the host, which a loaded machine takes minutes for. */
const requestBoundMs = 300_000;

/**
 * Starts WebKitWebDriver on a free port and waits until it answers. The port
 * is free when asked for but another run's driver may take it first: a driver
 * that ends at once is started again on another port.
 */
async function startDriver(env, driverArgs = [], program = 'WebKitWebDriver', timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const port = await freePort();
    const driver = spawn(program, [`--port=${port}`, ...driverArgs], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    const output = { stdout: tail(driver.stdout), stderr: tail(driver.stderr) };
    const base = `http://127.0.0.1:${port}`;
    // A driver that never answers would hold its caller for ever: every call
    // has a bound, far past what a loaded machine's driver takes.
    const request = async (method, route, body, signal, boundMs = requestBoundMs) => {
      const bound = AbortSignal.timeout(boundMs);
      let answer;
      let response;
      try {
        response = await fetch(base + route, {
          method,
          signal: signal ? AbortSignal.any([signal, bound]) : bound,
          headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
          body: body === undefined ? undefined : JSON.stringify(body),
        });
        answer = await response.json();
      } catch (error) {
        if (bound.aborted && !signal?.aborted) {
          throw new WebDriverError(`WebKitWebDriver gave no answer to ${method} ${route} within ${boundMs / 1000} s\n${output.stderr()}`);
        }
        throw error;
      }
      if (!response.ok) {
        const { error, message } = answer.value ?? {};
        throw new WebDriverError(`${method} ${route}: ${error}: ${message}\n${output.stderr()}`);
      }
      return answer.value;
    };
    for (;;) {
      if (driver.exitCode !== null || driver.signalCode !== null) break;
      const status = await request('GET', '/status', undefined, undefined, 5_000).catch(() => null);
      if (status?.ready && driver.exitCode === null) return { driver, request, output };
      if (Date.now() > deadline) {
        driver.kill('SIGTERM');
        throw new Error(`WebKitWebDriver did not start\n${output.stderr()}`);
      }
      await sleep(50);
    }
    if (Date.now() > deadline) throw new Error(`WebKitWebDriver did not start\n${output.stderr()}`);
  }
}

/** How long a host's wrapper may take to write the status once the host has ended. */
const wrapperGraceMs = 2_000;

/** The processes running the host binary with this environment's data folder. */
function hostProcessIds(env) {
  const binary = realpathSync(env.TERVALON_HOST_BINARY);
  const mine = `XDG_DATA_HOME=${env.XDG_DATA_HOME}`;
  const ids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) !== binary) continue;
      if (readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').includes(mine)) ids.push(Number(entry));
    } catch {
      // Ended meanwhile, or not ours to read.
    }
  }
  return ids;
}

/**
 * Ends a host that a failed start left running (the driver does not take its
 * browser down when it is stopped), and waits until its wrapper has written
 * the exit status, so that the status of a later start is not this one's.
 */
async function endHostProcesses(env) {
  const running = hostProcessIds(env);
  if (running.length === 0) return;
  endProcesses(running, 'SIGTERM');
  const deadline = Date.now() + 15_000;
  while (hostProcessIds(env).length > 0 && Date.now() < deadline) await sleep(50);
  const left = hostProcessIds(env);
  if (left.length > 0) note(`the host (${left.join(', ')}) did not end within 15 s of SIGTERM: killing it`);
  endProcesses(left);
  const written = Math.max(deadline, Date.now() + 5_000);
  while (!existsSync(env.TERVALON_EXIT_FILE) && Date.now() < written) await sleep(50);
  if (!existsSync(env.TERVALON_EXIT_FILE)) note(`the host's wrapper wrote no exit status within 15 s of its end`);
}

/**
 * A session of the driver attached to a host that runs on its own: asked for
 * until the host's inspector server answers.
 */
async function attachedSession(request, signal, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await request('POST', '/session', { capabilities: {} }, signal);
    } catch (error) {
      if (signal?.aborted || Date.now() > deadline) throw error;
      await sleep(100);
    }
  }
}

// `home`: the XDG root of an earlier host to start again on (its folders are
// then kept at stop); by default a fresh temporary one that stop() removes.
// `attached`: the harness runs the host itself and the driver attaches to it
// through WebKit's inspector server, so the host outlives a session: the
// driver ends its session when the page's process dies, and `reattach()`
// then gives the test a new one on the same window. `inspectorPort`: an
// attached host's first try listens there (a test of the restart).
// `driver`: the WebDriver program (a stand-in, in the harness's own test);
// `stopGraceMs`: how long stop() gives it to end on SIGTERM before SIGKILL.
export async function startHost({
  env = {},
  args = [],
  home: reuse,
  attached = false,
  inspectorPort,
  driver: driverProgram = 'WebKitWebDriver',
  stopGraceMs = 10_000,
} = {}) {
  // The driver waits minutes for a window that a missing program never opens.
  const binary = env.TERVALON_HOST_BINARY ?? hostBinary;
  if (!existsSync(binary)) throw new Error(`${binary} is missing: build it with make e2e-test`);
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
  const screen = await startDisplay();
  const driverEnv = {
    ...process.env,
    DISPLAY: screen.display,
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
  };
  let driver;
  let request;
  let output;
  let session;
  let app;
  let attempt = 1;
  for (; ; attempt += 1) {
    const controller = new AbortController();
    try {
      if (attached) {
        const inspector = `127.0.0.1:${attempt === 1 && inspectorPort ? inspectorPort : await freePort()}`;
        app = spawn('bash', [path.join(here, 'run-host.sh'), '--automation', ...args], {
          env: { ...driverEnv, WEBKIT_INSPECTOR_SERVER: inspector },
          stdio: ['ignore', 'pipe', 'pipe'],
        });
        const appOutput = { stdout: tail(app.stdout), stderr: tail(app.stderr) };
        ({ driver, request } = await startDriver(driverEnv, [`--target=${inspector}`], driverProgram));
        output = appOutput;
        session = await unlessInspectorFailed(attachedSession(request, controller.signal), appOutput.stderr, controller);
      } else {
        // The driver picks the inspector's port itself (from the kernel's
        // range), so only the restart below guards this one.
        ({ driver, request, output } = await startDriver(driverEnv, [], driverProgram));
        const capabilities = {
          alwaysMatch: {
            'webkitgtk:browserOptions': { binary: path.join(here, 'run-host.sh'), args: ['--automation', ...args] },
          },
        };
        session = await unlessInspectorFailed(
          request('POST', '/session', { capabilities }, controller.signal),
          output.stderr,
          controller,
        );
      }
      break;
    } catch (error) {
      driver?.kill('SIGTERM');
      app?.kill('SIGTERM');
      await endHostProcesses(driverEnv);
      await rm(exitFile, { force: true });
      if (error instanceof InspectorPortTaken && attempt < 5) continue;
      await screen.stop();
      if (!reuse) await rm(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
      throw error;
    }
  }
  let sessionRoute = `/session/${session.sessionId}`;
  let stopped = false;
  let awaited = 0;
  let noticesSeen = { page: null, after: 0 };

  const host = {
    /** The host's X display, for a helper program that must see its windows or clipboard. */
    display: screen.display,
    /** How many times the host was started before it answered. */
    starts: attempt,
    folders,
    appData,
    output,
    request,
    get sessionRoute() {
      return sessionRoute;
    },

    /** An attached host only: a new session on its window, after the driver ended the last one. */
    async reattach() {
      await until('the driver to end its session', () =>
        request('GET', `${sessionRoute}/url`).then(
          () => false,
          (error) => error.message.includes('invalid session id'),
        ),
      );
      session = await attachedSession(request);
      sessionRoute = `/session/${session.sessionId}`;
    },
    // Runs a script in the page; `args` and the result travel as JSON.
    execute: (script, scriptArgs = []) => request('POST', `${sessionRoute}/execute/sync`, { script, args: scriptArgs }),
    // The script's last argument is the callback that settles the call.
    executeAsync: (script, scriptArgs = []) =>
      request('POST', `${sessionRoute}/execute/async`, { script, args: scriptArgs }),

    /** Starts the page's log of notices (again after a reload), before an action whose notice a test awaits. */
    watchNotices: () => host.execute(noticeLogScript, ['', 0, null]),

    /** Whether the notice line shows `text` now or has shown it since the page's log of notices began. */
    async noticeSeen(text) {
      const seen = await host.execute(noticeLogScript, [text, 0, null]);
      return seen.index >= 0 || seen.now;
    },

    /** Starts the page's log of bridge calls (again after a reload); `calls()` reads it. */
    watchCalls: () => host.execute(callLogScript),
    calls: () => host.execute('return window.__tervalonCalls ?? [];'),

    /** Resolves once the page has run what was already queued: a task's turn, then two animation frames. */
    settle: () =>
      host.executeAsync(
        'const done = arguments[0]; setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))), 0);',
      ),

    /**
     * Waits until the notice line shows `text`, or has shown it since the
     * notice the last call found: the line hides after a few seconds, which a
     * busy machine can spend between two looks.
     */
    async noticeShows(text, timeoutMs = 120_000) {
      await until(`the notice "${text}"`, async () => {
        const seen = await host.execute(noticeLogScript, [text, noticesSeen.after, noticesSeen.page]);
        if (seen.index >= 0) noticesSeen = { page: seen.page, after: seen.index + 1 };
        else if (seen.now) noticesSeen = { page: seen.page, after: seen.length };
        return seen.index >= 0 || seen.now;
      }, timeoutMs);
    },

    /**
     * Clicks in the page the first element under `selector` once it is there
     * and enabled: what a test presses may come a moment after what it saw.
     */
    async press(selector, timeoutMs = 60_000) {
      await until(
        `${selector} to press`,
        () =>
          host.execute(
            'const element = document.querySelector(arguments[0]); if (!element || element.disabled) return false; element.click(); return true;',
            [selector],
          ),
        timeoutMs,
      );
    },

    /**
     * Clicks through WebDriver, as the reader does, the first button inside
     * `within` (a CSS selector) whose accessible label or text is `name`,
     * waiting a moment for buttons that show after an earlier click (and,
     * with `enabled`, for one that takes a click).
     */
    async clickButton(name, within = 'body', { enabled = false } = {}) {
      await until(`a button named ${name} in ${within}`, () =>
        host.execute(
          `const [name, within, enabled] = arguments;
           const button = [...document.querySelectorAll(within + ' button')].find(
             (b) => (!enabled || !b.disabled) && (b.getAttribute('aria-label') === name || b.textContent.trim() === name));
           if (!button) return false;
           button.setAttribute('data-e2e-target', '');
           return true;`,
          [name, within, enabled],
        ),
      );
      await host.clickElement(await host.markedElement());
    },

    /**
     * Calls the function whose source is `code` with `arg` in the page and
     * gives what it resolves to; its rejection fails with the same text.
     */
    async runFunction(code, arg) {
      const answer = await host.executeAsync(
        `const [arg, done] = arguments;
         Promise.resolve().then(() => (${code})(arg)).then((value) => done({ value: value ?? null }), (error) => done({ error: String(error) }));`,
        [arg ?? null],
      );
      if (answer.error) throw new Error(answer.error);
      return answer.value;
    },

    /** The WebDriver id of the first element that `selector` matches. */
    async element(selector) {
      return Object.values(await request('POST', `${sessionRoute}/element`, { using: 'css selector', value: selector }))[0];
    },
    /** The WebDriver id of the element a page script marked `data-e2e-target`; the mark goes. */
    async markedElement() {
      const id = await host.element('[data-e2e-target]');
      await host.execute("document.querySelector('[data-e2e-target]').removeAttribute('data-e2e-target');");
      return id;
    },
    // Through WebDriver, as the reader's own pointer and keys.
    clickElement: (id) => request('POST', `${sessionRoute}/element/${id}/click`, {}),
    clearElement: (id) => request('POST', `${sessionRoute}/element/${id}/clear`, {}),
    typeInElement: (id, text) => request('POST', `${sessionRoute}/element/${id}/value`, { text }),
    /** Clicks the first element that `selector` matches. */
    async click(selector) {
      await host.clickElement(await host.element(selector));
    },
    /** Types `text` into the first element that `selector` matches, in place of what it holds. */
    async typeInto(selector, text) {
      await host.replaceText(await host.element(selector), text);
    },

    /**
     * Types `text` into the field `id` (a WebDriver element) in place of what
     * it holds, as a reader does: select all, Backspace, then the text.
     * WebDriver's element clear empties a field without an input event, so a
     * field the page controls keeps its old value and puts it back at its
     * next render; a render landing before the typing then had the typing
     * added to the old text.
     */
    replaceText: (id, text) => request('POST', `${sessionRoute}/element/${id}/value`, { text: `${selectAllAndErase}${text}` }),

    // A page of the app's origin, with the bridge, that is not the
    // interface's: none of its content policy, for modules or an interface
    // that a test loads from elsewhere (a host that allows their origins).
    async openPlainPage() {
      await request('POST', `${sessionRoute}/url`, { url: 'tervalon://localhost/licenses-native.txt' });
      await host.waitForPage();
    },

    /**
     * Loads an interface built elsewhere into the host's own origin, so the
     * bridge and the native store are the real ones: a page of the app's own
     * that holds no interface, then the build's style sheet and entry script
     * (their URLs), with `session` stored as the account session (null: none).
     * Waits for the library. `watchCalls`: the bridge calls are logged from
     * before the interface's first one (a signed-in interface starts syncing
     * at once), as watchCalls() would.
     */
    async loadInterface(session, styles, script, { watchCalls = false } = {}) {
      // The app's first page opens the web view's IndexedDB to move a browser
      // library into the host's store; a page left in the middle of that first
      // opening leaves the open pending, and the next page's store, waiting
      // behind it, never starts.
      await until('the first page to move the browser library in', async () =>
        (await host.invoke('local_storage', { action: 'get', args: { table: 'meta', id: 'indexeddb-migrated' } })).value != null);
      await host.openPlainPage();
      if (watchCalls) await host.watchCalls();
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
      await until('the library', () => host.execute("return document.querySelector('.app-library') !== null;"), 60_000);
    },

    async waitForPage(timeoutMs = 60_000) {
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
      if (!(await host.execute('return !!window[arguments[0]];', [globalName]))) await host.execute(script);
      return host.runInPage(fn, arg);
    },

    /**
     * Runs `fn` (an async function, given `arg` as JSON) in the page and
     * gives what it resolves to, failing with "timed out waiting for `what`"
     * after `timeoutMs`. The page keeps the promise and each look at it is a
     * short call: a wait of many minutes outlasts neither the driver's script
     * time-out nor its client's bound, whose failures would name neither.
     */
    async awaitInPage(what, fn, arg, timeoutMs = 300_000) {
      const key = `__tervalonAwaited${(awaited += 1)}`;
      await host.execute(
        `const [key, arg] = arguments;
         window[key] = Promise.resolve().then(() => (${fn.toString()})(arg)).then(
           (value) => ({ value: value ?? null }),
           // The web view's stack holds no message of its own.
           (error) => ({ error: error instanceof Error ? error + '\\n' + error.stack : String(error) }));`,
        [key, arg ?? null],
      );
      const look = () =>
        host.executeAsync(
          `const [key, done] = arguments;
           Promise.race([window[key], new Promise((resolve) => setTimeout(() => resolve(null), 1000))]).then(done);`,
          [key],
        );
      const answer = await until(what, look, timeoutMs);
      await host.execute('delete window[arguments[0]];', [key]);
      if (answer.error !== undefined) throw new Error(answer.error);
      return answer.value;
    },

    // Runs `fn` (an async function, given `arg` as JSON) in the page, as the
    // driver's own script: the page's content policy refuses eval.
    async runInPage(fn, arg) {
      const answer = await host.executeAsync(
        `const [arg, done] = arguments;
         (${fn.toString()})(arg).then((value) => done({ value }), (error) => done({ error: String(error && error.stack || error) }));`,
        [arg ?? null],
      );
      if (answer.error !== undefined) throw new Error(answer.error);
      return answer.value;
    },

    /** The window as the display shows it, into `file` (PNG). */
    async screenshotTo(file) {
      // Two animation frames, so what is painted is what the page shows.
      await host.executeAsync(
        'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));',
      );
      const { x, y, width, height } = await request('GET', `${sessionRoute}/window/rect`);
      await mkdir(path.dirname(file), { recursive: true });
      await promisify(execFile)(screenShotProgram, [file, x, y, width, height].map(String), {
        env: { ...process.env, DISPLAY: screen.display },
        timeout: 60_000,
        killSignal: 'SIGKILL',
      }).catch((error) => {
        throw error.killed ? new Error(`the screen shot program did not end within 60 s`) : error;
      });
      return file;
    },

    async screenshot(name) {
      // A name may hold a folder (screens/…), which a fresh checkout lacks.
      return host.screenshotTo(path.join(outputDir, name));
    },

    // Closes the window as the user would; resolves with the host's exit status.
    async closeWindow(timeoutMs = 30_000) {
      await request('DELETE', `${sessionRoute}/window`).catch(() => {});
      return host.exitStatus(timeoutMs);
    },

    /**
     * The host program's own process id (not its wrapper's nor WebKit's
     * helpers'): the process running the host binary with this host's data folder.
     */
    processId() {
      const [id] = hostProcessIds(driverEnv);
      if (id === undefined) throw new Error('the host process is not running');
      return id;
    },

    /**
     * The status the host's wrapper wrote when the host ended, or null after
     * `timeoutMs`. With `untilGone`, also null once the host has ended and
     * its wrapper wrote nothing within a grace: a host ended by a signal to
     * the whole of it leaves no one to write, and waiting longer only delays
     * the next test.
     */
    async exitStatus(timeoutMs = 30_000, { untilGone = false } = {}) {
      const until = Date.now() + timeoutMs;
      let goneAt = null;
      for (;;) {
        const text = await readFile(exitFile, 'utf8').catch(() => '');
        if (text.trim() !== '') return Number(text.trim());
        if (Date.now() > until) return null;
        if (untilGone && hostProcessIds(driverEnv).length === 0) {
          goneAt ??= Date.now();
          if (Date.now() - goneAt > wrapperGraceMs) return null;
        } else goneAt = null;
        await sleep(50);
      }
    },

    async stop() {
      if (stopped) return;
      stopped = true;
      await request('DELETE', sessionRoute, undefined, undefined, 30_000).catch((error) => note(`the session did not end: ${error.message}`));
      // The session's end closes the window of the app it started, on which
      // the app quits; an attached one is told to end. Nothing later would
      // make a host that has not quit by then do so.
      app?.kill('SIGTERM');
      const status = await host.exitStatus(15_000, { untilGone: true });
      if (status === null && hostProcessIds(driverEnv).length > 0) {
        note('the host did not quit within 15 s of its session\'s end: ending it');
        await endHostProcesses(driverEnv);
      }
      await endChild(driver, 'WebKitWebDriver', stopGraceMs);
      await screen.stop();
      await rm(exitFile, { force: true });
      if (!reuse) await rm(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    },
  };
  return host;
}
