import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import * as Sentry from '@sentry/react';
import { createRoot } from 'react-dom/client';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, uninstallFakeBridge } from '../testing/fakeBridge';

// A loopback stand-in for the crash-report ingestion endpoint that keeps every envelope item.
interface Item {
  type: string;
  payload: Record<string, any>;
}

const received: Item[] = [];
let server: Server;
let dsn = '';

function parseEnvelope(body: string): Item[] {
  const lines = body.split('\n').filter((line) => line !== '');
  const items: Item[] = [];
  for (let i = 1; i + 1 < lines.length; i += 2) {
    items.push({ type: JSON.parse(lines[i]!).type, payload: JSON.parse(lines[i + 1]!) });
  }
  return items;
}

vi.mock('../config/buildSettings', () => ({
  buildSettings: {
    get crashReportConfig() {
      return { organization: 'test', projects: { 'tervalon-webview': dsn } };
    },
    ga4MeasurementId: '',
    clarityProjectId: '',
    serviceOrigin: '',
    communityChatUrl: '',
  },
}));

const { initCrashReports, crashReportErrorHandler, reportGoogleSignInStage } = await import('./crashReports');

async function delivered(): Promise<void> {
  await Sentry.flush(2000);
  await new Promise((resolve) => setTimeout(resolve, 50));
}

function itemsOf(type: string) {
  return received.filter((item) => item.type === type).map((item) => item.payload);
}

beforeAll(async () => {
  server = createServer((request, response) => {
    const chunks: Buffer[] = [];
    request.on('data', (chunk: Buffer) => chunks.push(chunk));
    request.on('end', () => {
      received.push(...parseEnvelope(Buffer.concat(chunks).toString('utf8')));
      response.writeHead(200, { 'Access-Control-Allow-Origin': '*' }).end('{}');
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  dsn = `http://0123456789abcdef0123456789abcdef@127.0.0.1:${port}/1234567890123456`;
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Windows NT 10.0; Win64; x64)');
  installFakeBridge();
  initCrashReports();
});

afterAll(async () => {
  await Sentry.close(1000);
  server.close();
  uninstallFakeBridge();
});

beforeEach(() => {
  received.length = 0;
});

describe('crash reports against a loopback endpoint', () => {
  it('sends a render error scrubbed, with the component stack linked and the platform tags', async () => {
    function LibraryScreen(): never {
      throw new Error('cannot open /home/reader/Secret.pdf');
    }
    Sentry.addBreadcrumb({ message: 'navigated to the library' });
    const container = document.createElement('div');
    const root = createRoot(container, {
      onUncaughtError: crashReportErrorHandler,
      onCaughtError: crashReportErrorHandler,
      onRecoverableError: crashReportErrorHandler,
    });
    root.render(<LibraryScreen />);
    await new Promise((resolve) => setTimeout(resolve, 50));
    root.unmount();
    await delivered();

    const [event] = itemsOf('event');
    expect(event).toBeDefined();
    const values: Array<{ type: string; value: string; mechanism?: { type: string } }> = event!.exception.values;
    expect(values.length).toBeGreaterThanOrEqual(2);
    expect(values.every((value) => value.value === '[message redacted]')).toBe(true);
    expect(values.some((value) => value.type === 'React ErrorBoundary Error')).toBe(true);
    expect(values.some((value) => value.mechanism?.type === 'auto.function.react.error_handler')).toBe(true);
    expect(JSON.stringify(event)).not.toContain('Secret');
    expect(event).not.toHaveProperty('breadcrumbs');
    expect(event).not.toHaveProperty('user');
    expect(event).not.toHaveProperty('request');
    expect(event!.tags).toMatchObject({ client_platform: 'windows', layer: 'webview' });
    expect(event!.release).toBe('tervalon@1.1.2');
    expect(event!.environment).toBe('production');
  });

  it('drops the message of an event without the diagnostic tag', async () => {
    Sentry.captureMessage('reader typed a secret');
    await delivered();
    const [event] = itemsOf('event');
    expect(event).toBeDefined();
    expect(JSON.stringify(event)).not.toContain('reader typed a secret');
  });

  it('reports a failed sign-in stage as a diagnostic message and an error log', async () => {
    reportGoogleSignInStage('token-exchange', true, 409, { reason: 'sdk', code: 3 });
    await delivered();
    const [event] = itemsOf('event');
    expect(event?.message).toBe('Google sign-in failed');
    expect(event?.level).toBe('error');
    expect(event?.tags).toMatchObject({
      diagnostic: 'true',
      http_status: '409',
      reason: 'sdk',
      error_code: '3',
      stage: 'token-exchange',
      provider: 'google',
    });
    const logs = itemsOf('log').flatMap((payload) => payload.items);
    const log = logs.find((entry) => entry.body === 'Google sign-in failed');
    expect(log?.level).toBe('error');
    expect(log?.attributes.http_status).toEqual({ value: 409, type: 'integer' });
    expect(log?.attributes['tervalon.diagnostic']).toEqual({ value: true, type: 'boolean' });
  });

  it('reports a passed stage as an info log only, and never sends other logs', async () => {
    reportGoogleSignInStage('started');
    Sentry.logger.info('an ordinary log line', { title: 'Secret' });
    await delivered();
    expect(itemsOf('event')).toEqual([]);
    const logs = itemsOf('log').flatMap((payload) => payload.items);
    expect(logs.map((entry) => entry.body)).toEqual(['Google sign-in stage']);
    expect(logs[0].attributes).not.toHaveProperty('http_status');
    expect(logs[0].attributes.client_platform).toEqual({ value: 'windows', type: 'string' });
  });
});
