// @vitest-environment node
// The time-out of a sync request under fake timers: it covers the wait for
// the answer to start and every pause in its body, not the reading of a large
// body that keeps arriving.
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeFetch, neverAnswered, type FakeFetch } from '../account/testing/testResponses';
import { bindLibrary } from '../store/storeClient';
import { createCloudTransport, readJson, RECORD_TIMEOUT_MS } from './cloudRequests';

const userId = '3c4d5e6f-7a8b-4c9d-8e0f-1a2b3c4d5e6f';

beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory();
  await bindLibrary(userId);
  // Only the request's own timers are faked: the browser store keeps its real scheduling.
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});

afterEach(() => {
  vi.useRealTimers();
});

/** A body the test sends piece by piece; an abort of the request breaks it off, as a network would. */
function trickledAnswer(signal: AbortSignal | null | undefined) {
  let stream!: ReadableStreamDefaultController<Uint8Array>;
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      stream = controller;
      signal?.addEventListener('abort', () => controller.error(new DOMException('aborted', 'AbortError')));
    },
  });
  return {
    response: new Response(body, { status: 200, headers: { 'content-type': 'application/json' } }),
    send: (text: string) => stream.enqueue(new TextEncoder().encode(text)),
    end: () => stream.close(),
  };
}

// vi.waitFor would move the fake clock on; this waits for the real event loop only.
async function until(condition: () => boolean): Promise<void> {
  for (let turn = 0; turn < 500 && !condition(); turn += 1) await new Promise((resolve) => setImmediate(resolve));
  expect(condition()).toBe(true);
}

type Outcome = { value: unknown } | { error: unknown } | null;

/** Pulls through a new transport, reading the answer as the pull does; the outcome fills in once the pull settles. */
function pullWith(fetchImpl: FakeFetch) {
  const transport = createCloudTransport({ baseUrl: 'https://service.test', token: 't', userId, fetchImpl });
  const state: { outcome: Outcome } = { outcome: null };
  transport.cloudRequest('/api/v1/sync', { method: 'GET' }, undefined, readJson).then(
    (value) => (state.outcome = { value }),
    (error: unknown) => (state.outcome = { error }),
  );
  return state;
}

describe('the time-out of a sync request', () => {
  it('reads a body that keeps arriving to its end, however long it takes in all', async () => {
    let answer: ReturnType<typeof trickledAnswer> | undefined;
    const fetchImpl = fakeFetch((_request, init) => (answer = trickledAnswer(init.signal)).response);
    const pull = pullWith(fetchImpl);
    await until(() => answer !== undefined);

    const pieces = ['{"records":[', '1,', '2,', '3,', '4', ']}'];
    for (const piece of pieces) {
      await vi.advanceTimersByTimeAsync(RECORD_TIMEOUT_MS - 1);
      answer!.send(piece);
    }
    answer!.end();
    await until(() => pull.outcome !== null);
    expect(pull.outcome).toEqual({ value: { records: [1, 2, 3, 4] } });
  });

  it.each([
    ['an answer that never starts', (signal: AbortSignal | null | undefined) => neverAnswered(signal)],
    [
      'a body that stops coming',
      (signal: AbortSignal | null | undefined) => {
        const answer = trickledAnswer(signal);
        answer.send('{"records":[');
        return Promise.resolve(answer.response);
      },
    ],
  ])('gives up on %s once the time-out has passed since it last heard anything', async (_name, answer) => {
    const fetchImpl = fakeFetch((_request, init) => answer(init.signal));
    const pull = pullWith(fetchImpl);
    await until(() => fetchImpl.sent.length === 1);

    await vi.advanceTimersByTimeAsync(RECORD_TIMEOUT_MS - 1);
    expect(pull.outcome).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    await until(() => pull.outcome !== null);
    expect(pull.outcome).toMatchObject({ error: expect.objectContaining({ name: 'AbortError' }) });
  });
});

describe('reading a JSON answer', () => {
  const bytes = (...values: number[]) => new Uint8Array(values);
  const encoded = (text: string) => new TextEncoder().encode(text);
  /** The same bytes as one body and as a body in the given pieces. */
  const answers = (pieces: Uint8Array[]) => {
    const stream = new ReadableStream<Uint8Array>({
      start(controller) {
        for (const piece of pieces) controller.enqueue(piece);
        controller.close();
      },
    });
    const whole = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.byteLength, 0));
    pieces.reduce((offset, piece) => (whole.set(piece, offset), offset + piece.byteLength), 0);
    return { split: new Response(stream), whole: new Response(whole) };
  };
  const euro = encoded('{"title":"5 €"}');

  it.each([
    ['one piece', [encoded('{"records":[1,2]}')]],
    ['a character split between pieces', [euro.slice(0, 12), euro.slice(12, 13), euro.slice(13)]],
    ['a byte-order mark, itself split', [bytes(0xef, 0xbb), bytes(0xbf), encoded('{"a":true}')]],
    ['a byte that is no UTF-8', [encoded('{"title":"'), bytes(0xff), encoded('"}')]],
    ['empty pieces between others', [encoded('['), new Uint8Array(0), encoded('1]')]],
  ])('reads %s as the engine would', async (_name, pieces) => {
    const { split, whole } = answers(pieces);
    expect(await readJson(split)).toEqual(await whole.json());
  });

  it.each([
    ['no body at all', []],
    ['a body cut short', [encoded('{"records":[1,')]],
  ])('fails on %s as the engine would', async (_name, pieces) => {
    const { split, whole } = answers(pieces);
    const expected = await whole.json().catch((error: unknown) => error);
    expect(expected).toBeInstanceOf(SyntaxError);
    await expect(readJson(split)).rejects.toBeInstanceOf(SyntaxError);
  });
});
