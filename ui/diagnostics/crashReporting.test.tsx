// Crash reporting loads after the first frame: what fails before then is held
// and sent once it loads, what fails after is sent at once, each exactly once
// (the real SDK against a loopback endpoint, its own handlers installed at load).
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import * as Sentry from '@sentry/react';
import { createRoot } from 'react-dom/client';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, uninstallFakeBridge } from '../testing/fakeBridge';
import { createCrashReporting } from './crashReporting';

const received: Array<{ type: string; payload: Record<string, any> }> = [];
let server: Server;
let dsn = '';

let releaseSdk!: () => void;
const sdkMayLoad = new Promise<void>((resolve) => {
  releaseSdk = resolve;
});
// The SDK as the page loads it, set up with the loopback endpoint for its address.
const loadSdk = vi.fn(async () => {
  await sdkMayLoad;
  const reports = await import('./crashReports');
  return { ...reports, initCrashReports: () => Sentry.init(reports.crashReportOptions(dsn)) };
});
const frames: Array<() => void> = [];
const reporting = createCrashReporting(loadSdk, (run) => frames.push(run));

type Failure = 'thrown' | 'rejected' | 'render';

// As a browser reports what the page does not catch: to the window's listeners
// and to its handler property (jsdom keeps the property on a global of its own).
function uncaught(type: 'error' | 'unhandledrejection', event: Event, ...handlerArgs: unknown[]): void {
  window.dispatchEvent(event);
  const handler = (globalThis as Record<string, unknown>)[`on${type}`];
  if (typeof handler === 'function') handler(...handlerArgs);
}

function fail(how: Failure, name: string): void {
  const error = new Error(`failed while showing ${name}`);
  error.name = name;
  if (how === 'thrown') {
    const event = new ErrorEvent('error', { error, message: error.message, cancelable: true });
    uncaught('error', event, error.message, 'app.js', 1, 1, error);
  } else if (how === 'rejected') {
    const event = Object.assign(new Event('unhandledrejection', { cancelable: true }), { reason: error, promise: Promise.resolve() });
    uncaught('unhandledrejection', event, event);
  } else {
    function Broken(): never {
      throw error;
    }
    const root = createRoot(document.createElement('div'), { onUncaughtError: reporting.crashReportErrorHandler });
    root.render(<Broken />);
  }
}

function eventsNamed(name: string) {
  return received.filter(
    (item) => item.type === 'event' && item.payload.exception?.values?.some((value: { type: string }) => value.type === name),
  );
}

async function sentOnce(name: string): Promise<void> {
  await vi.waitFor(async () => {
    await Sentry.flush(2000);
    expect(eventsNamed(name)).toHaveLength(1);
  });
  // Anything sent twice would have been sent by the same flush.
  await Sentry.flush(2000);
  expect(eventsNamed(name)).toHaveLength(1);
}

beforeAll(async () => {
  server = createServer((request, response) => {
    const chunks: Buffer[] = [];
    request.on('data', (chunk: Buffer) => chunks.push(chunk));
    request.on('end', () => {
      const lines = Buffer.concat(chunks).toString('utf8').split('\n').filter((line) => line !== '');
      for (let i = 1; i + 1 < lines.length; i += 2) {
        received.push({ type: JSON.parse(lines[i]!).type, payload: JSON.parse(lines[i + 1]!) });
      }
      response.writeHead(200, { 'Access-Control-Allow-Origin': '*' }).end('{}');
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  dsn = `http://0123456789abcdef0123456789abcdef@127.0.0.1:${(server.address() as AddressInfo).port}/1234567890123456`;
  installFakeBridge();
  // Vitest fails the run on an error event that no listener of the page takes;
  // the SDK's handler property is the page's listener here, which jsdom keeps apart.
  window.addEventListener('error', (event) => event.preventDefault());
  reporting.catchEarly(window);
});

afterAll(async () => {
  await Sentry.close(1000);
  server.close();
  uninstallFakeBridge();
});

const failures: Failure[] = ['thrown', 'rejected', 'render'];

describe('crash reporting loaded after the first frame', () => {
  it('holds what fails before it loads, asks for the load, and sends each failure once when it has loaded', async () => {
    for (const how of failures) fail(how, `Early${how}`);
    reporting.reportGoogleSignInStage('token-exchange', true, 409);
    await vi.waitFor(() => expect(frames.length).toBeGreaterThanOrEqual(4));
    for (const run of frames.splice(0)) run();
    expect(received).toEqual([]);
    expect(loadSdk).toHaveBeenCalledTimes(1);

    releaseSdk();
    await reporting.load();
    for (const how of failures) await sentOnce(`Early${how}`);
    expect(received.filter((item) => item.type === 'event' && item.payload.message === 'Google sign-in failed')).toHaveLength(1);
    expect(loadSdk).toHaveBeenCalledTimes(1);
  });

  it.each(failures)('sends what fails after it loaded (%s) at once, once', async (how) => {
    fail(how, `Late${how}`);
    await sentOnce(`Late${how}`);
    expect(frames).toEqual([]);
  });
});
