// Account failures carry no password, code or token into a crash report or the
// console, even when the service echoes what it was sent.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import * as Sentry from '@sentry/react';
import { IDBFactory } from 'fake-indexeddb';
import { afterAll, beforeAll, expect, it, vi } from 'vitest';
import { crashReportOptions } from '../diagnostics/crashReports';
import { fetchAccountProfile } from './accountProfile';
import { pollDeviceSignIn } from './deviceSignIn';
import { emailSignIn, resetPassword, verifyResetCode } from './emailAuth';
import { refreshSession } from './sessionRefresh';
import { sessionStorageKey } from './sessionStore';
import { signOutSession } from './sessionSignOut';
import { fakeFetch, jsonResponse } from './testing/testResponses';

const secrets = {
  password: 'pw-hunter2-Zq81',
  code: '482913',
  token: 'bearer-Kx93Lm',
  refreshToken: 'refresh-Pq55Rt',
  resetToken: 'reset-Vb27Nw',
  pollToken: 'poll-Hd64Ys',
};
const userId = '0f8fad5b-d9cb-469f-a165-70867728950e';
const origin = 'https://service.test';

let server: Server;
const envelopes: string[] = [];

beforeAll(async () => {
  server = createServer((request, response) => {
    const chunks: Buffer[] = [];
    request.on('data', (chunk: Buffer) => chunks.push(chunk));
    request.on('end', () => {
      envelopes.push(Buffer.concat(chunks).toString('utf8'));
      response.writeHead(200, { 'Access-Control-Allow-Origin': '*' }).end('{}');
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  Sentry.init(crashReportOptions(`http://0123456789abcdef0123456789abcdef@127.0.0.1:${port}/1234567890123456`));
});

afterAll(async () => {
  await Sentry.close(1000);
  server.close();
});

// A service that repeats the request in its error, as a careless one might.
const echoing = (status: number) =>
  fakeFetch((request) => jsonResponse(status, { error: `rejected ${JSON.stringify(request)}` }));

it('account failures reach a crash report and the console without secrets', async () => {
  globalThis.indexedDB = new IDBFactory();
  const consoleCalls: unknown[][] = [];
  for (const method of ['log', 'info', 'warn', 'error', 'debug'] as const) {
    vi.spyOn(console, method).mockImplementation((...args: unknown[]) => void consoleCalls.push(args));
  }
  localStorage.setItem(sessionStorageKey, JSON.stringify({ userId, token: secrets.token, refreshToken: secrets.refreshToken }));

  const failures = [
    emailSignIn({ baseUrl: origin, email: 'a@b.co', password: secrets.password, fetchImpl: echoing(401) }),
    verifyResetCode({ baseUrl: origin, email: 'a@b.co', code: secrets.code, fetchImpl: echoing(400) }),
    resetPassword({
      baseUrl: origin,
      token: secrets.resetToken,
      password: secrets.password,
      fetchImpl: fakeFetch((request) => Promise.reject(new TypeError(`Failed to fetch ${JSON.stringify(request)}`))),
    }),
    fetchAccountProfile(origin, secrets.token, userId, echoing(401)),
    pollDeviceSignIn(origin, { userCode: 'BCDF-2345', pollToken: secrets.pollToken }, echoing(500)),
    refreshSession(origin, fakeFetch((request) => jsonResponse(200, { userId, echo: request }))),
  ];
  const errors = await Promise.all(failures.map((run) => run.then(() => new Error('no failure'), (error: unknown) => error)));
  expect(errors.map((error) => (error as Error).message)).not.toContain('no failure');
  await signOutSession(origin, secrets.token, echoing(500));

  for (const error of errors) Sentry.captureException(error);
  await Sentry.flush(2000);
  await new Promise((resolve) => setTimeout(resolve, 50));

  expect(envelopes.length).toBeGreaterThanOrEqual(errors.length);
  const reported = envelopes.join('\n');
  const shown = errors.map((error) => (error as Error).message).join('\n');
  for (const secret of Object.values(secrets)) {
    expect(reported).not.toContain(secret);
    expect(shown).not.toContain(secret);
  }
  expect(consoleCalls).toEqual([]);
  vi.restoreAllMocks();
});
