// The requests of one sync client: every one carries the account's bearer
// token, has its time-out, is aborted by a cancel, and is checked before and
// after against the library still belonging to the client's account.
import { translate } from '../l10n';
import { platformFetch, serviceUrl, type FetchLike } from '../account/serviceApi';
import { observeServerTime } from '../store/serverClock';
import { libraryChanges } from '../store/libraryChanges';
import { readLibraryOwner } from '../store/storeClient';

export const RECORD_TIMEOUT_MS = 5_000;

export interface CloudTransportOptions {
  baseUrl: string;
  token: string;
  userId: string;
  fetchImpl?: FetchLike;
  /** How long a record request waits for its answer to start, and then for each piece of it. */
  recordTimeoutMs?: number;
}

export type ResponseHandler<T> = (response: Response) => Promise<T> | T;

export interface CloudTransport {
  readonly userId: string;
  /**
   * Fails with "Cloud account changed" once cancelled or when the library is
   * bound to another account. The owner is read when `fresh` asks for it (at
   * the start of a run) and whenever the binding may have changed since the
   * last read; every write names the owner as well, so the store refuses a
   * write to a library re-bound meanwhile whatever this check last saw.
   */
  assertSyncCurrent(fresh?: boolean): Promise<void>;
  /** One request to a service path; the handler decides what the status means. */
  cloudFetch<T>(path: string, request: RequestInit, timeoutMs: number, handler: ResponseHandler<T>): Promise<T>;
  /** As `cloudFetch`, failing on any status outside 2xx. */
  cloudRequest<T>(path: string, request: RequestInit, timeoutMs?: number, handler?: ResponseHandler<T>): Promise<T>;
  cancel(): void;
}

// An answer nobody reads is let go at once, so its connection is free for the next request.
export function discardBody(response: Response): undefined {
  response.body?.cancel().catch(() => undefined);
  return undefined;
}

/**
 * A JSON answer, as `response.json()` reads it: the body decoded as UTF-8
 * (a leading byte-order mark dropped, a bad sequence replaced), then parsed.
 * Each piece is decoded as it arrives, while the page waits for the next: in
 * the host, decoding a whole library's 14 MB pull in one go after its last
 * piece took about four times as long, and the text it gave parsed about
 * three times as slowly. Chromium's own `json()` took about twice as long as
 * reading the body in pieces.
 */
export async function readJson(response: Response): Promise<unknown> {
  if (!response.body) return response.json();
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  const texts: string[] = [];
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    texts.push(decoder.decode(value, { stream: true }));
  }
  texts.push(decoder.decode());
  return JSON.parse(texts.join(''));
}

export const isSuccessStatus = (status: number) => status >= 200 && status < 300;

// Statuses whose answers carry no body, nor may a response made here.
const bodilessStatuses = new Set([101, 103, 204, 205, 304]);

/**
 * A request's time-out runs until its answer starts, then again from each
 * piece of the body: a whole library's pull that keeps arriving, however
 * slowly, is read to its end, while a service that stops sending is given up
 * on `timeoutMs` after it last sent anything.
 */
function progressDeadline(controller: AbortController, timeoutMs: number) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const stop = () => clearTimeout(timer);
  const restart = () => {
    stop();
    timer = setTimeout(() => controller.abort(), timeoutMs);
  };
  restart();

  /** The response with a body that restarts the deadline as it arrives and fails once the request is aborted. */
  function watched(response: Response, method: string | undefined): Response {
    restart();
    // The engine gives a HEAD answer an empty body; watching it cost more than a file check's round trip.
    if (!response.body || bodilessStatuses.has(response.status) || method?.toUpperCase() === 'HEAD') {
      stop();
      return response;
    }
    const { signal } = controller;
    const body = response.body.pipeThrough(
      new TransformStream<Uint8Array, Uint8Array>({
        start(stream) {
          // Not left to the fetch alone: the body must end even where an abort no longer reaches it.
          signal.addEventListener('abort', () => stream.error(signal.reason), { once: true });
        },
        transform(chunk, stream) {
          restart();
          stream.enqueue(chunk);
        },
        flush: stop,
      }),
    );
    return new Response(body, { status: response.status, statusText: response.statusText, headers: response.headers });
  }

  return { watched, stop };
}

export function createCloudTransport({
  baseUrl,
  token,
  userId,
  fetchImpl = platformFetch,
  recordTimeoutMs = RECORD_TIMEOUT_MS,
}: CloudTransportOptions): CloudTransport {
  const authorization = `Bearer ${token}`;
  const inFlight = new Set<AbortController>();
  let cancelled = false;

  const accountChanged = () => new Error(translate('app.df46deb72abf'));

  let confirmed: { library: object; generation: number } | null = null;

  async function assertSyncCurrent(fresh = false): Promise<void> {
    if (cancelled) throw accountChanged();
    const library = libraryChanges();
    if (!fresh && confirmed?.library === library && confirmed.generation === library.ownerGeneration) return;
    confirmed = null;
    const generation = library.ownerGeneration;
    const owner = await readLibraryOwner();
    if (owner !== userId || cancelled) throw accountChanged();
    // A binding that changed during the read is read again next time.
    if (library.ownerGeneration === generation) confirmed = { library, generation };
  }

  async function cloudFetch<T>(path: string, request: RequestInit, timeoutMs: number, handler: ResponseHandler<T>): Promise<T> {
    await assertSyncCurrent();
    const controller = new AbortController();
    inFlight.add(controller);
    const deadline = progressDeadline(controller, timeoutMs);
    try {
      const headers = { authorization, ...(request.headers as Record<string, string> | undefined) };
      const sentAt = performance.now();
      const response = deadline.watched(
        await fetchImpl(serviceUrl(baseUrl, path), { ...request, headers, signal: controller.signal }),
        request.method,
      );
      await assertSyncCurrent();
      if (isSuccessStatus(response.status)) observeServerTime(userId, response, sentAt);
      const result = await handler(response);
      await assertSyncCurrent();
      return result;
    } finally {
      deadline.stop();
      inFlight.delete(controller);
    }
  }

  function cloudRequest<T>(
    path: string,
    request: RequestInit,
    timeoutMs = recordTimeoutMs,
    handler: ResponseHandler<T> = discardBody as ResponseHandler<T>,
  ): Promise<T> {
    return cloudFetch(path, request, timeoutMs, (response) => {
      if (!isSuccessStatus(response.status)) throw new Error(`Cloud request failed (${response.status})`);
      return handler(response);
    });
  }

  return {
    userId,
    assertSyncCurrent,
    cloudFetch,
    cloudRequest,
    cancel() {
      cancelled = true;
      for (const controller of inFlight) controller.abort();
    },
  };
}
