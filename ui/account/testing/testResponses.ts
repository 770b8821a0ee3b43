// Fetch fakes for the account tests: canned answers, a body that never comes,
// and a record of what was sent.
import type { FetchLike } from '../serviceApi';

export interface SentRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}

export function jsonResponse(status: number, body: unknown, headers: Record<string, string> = {}): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json', ...headers } });
}

export function textResponse(status: number, text: string): Response {
  return new Response(text, { status, headers: { 'content-type': 'text/html' } });
}

/** Headers at once, then a body that arrives only when the request is aborted (as an error). */
export function stalledBody(status: number, signal: AbortSignal | null | undefined): Response {
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      signal?.addEventListener('abort', () => controller.error(new DOMException('aborted', 'AbortError')));
    },
  });
  return new Response(body, { status, headers: { 'content-type': 'application/json' } });
}

/** A request that is never answered until it is aborted. */
export function neverAnswered(signal: AbortSignal | null | undefined): Promise<Response> {
  return new Promise((_, reject) => {
    signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
  });
}

function headerRecord(headers: HeadersInit | undefined): Record<string, string> {
  return Object.fromEntries(new Headers(headers).entries());
}

export type FakeFetch = FetchLike & { sent: SentRequest[] };

/** A fetch whose answers come from `answer`; every request is recorded first. */
export function fakeFetch(answer: (request: SentRequest, init: RequestInit) => Response | Promise<Response>): FakeFetch {
  const sent: SentRequest[] = [];
  const fetchImpl = async (url: string, init: RequestInit = {}) => {
    const text = typeof init.body === 'string' ? init.body : undefined;
    const request = {
      url,
      method: init.method ?? 'GET',
      headers: headerRecord(init.headers),
      body: text === undefined ? undefined : (JSON.parse(text) as unknown),
    };
    sent.push(request);
    return answer(request, init);
  };
  return Object.assign(fetchImpl, { sent });
}
