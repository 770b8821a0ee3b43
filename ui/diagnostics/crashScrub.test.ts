// @vitest-environment node
import type { Event } from '@sentry/react';
import { describe, expect, it } from 'vitest';
import { scrubCrashEvent } from './crashScrub';

function eventWith(fields: Partial<Event>): Event {
  return {
    event_id: 'e1',
    user: { id: 'reader-1', email: 'reader@example.com' },
    request: { url: 'tervalon://localhost/?token=abc', headers: { Cookie: 'x' } },
    extra: { title: 'My private book' },
    breadcrumbs: [{ message: 'clicked' }],
    ...fields,
  };
}

describe('scrubCrashEvent', () => {
  it('drops user, request, extra and breadcrumbs from every event and returns the same object', () => {
    const event = eventWith({ tags: { layer: 'webview' } });
    expect(scrubCrashEvent(event)).toBe(event);
    expect(event).toEqual({ event_id: 'e1', tags: { layer: 'webview' } });
  });

  it.each<[string, Event['tags'], boolean]>([
    ['no tags', undefined, false],
    ['diagnostic tag "true"', { diagnostic: 'true' }, true],
    ['diagnostic tag "false"', { diagnostic: 'false' }, false],
    ['diagnostic tag boolean true', { diagnostic: true }, false],
  ])('message with %s kept: %s', (_name, tags, kept) => {
    const event = scrubCrashEvent(eventWith({ message: 'Google sign-in failed', ...(tags ? { tags } : {}) }));
    expect(event.message).toBe(kept ? 'Google sign-in failed' : undefined);
  });

  it('redacts every exception value, linked causes included, and cleans their frames', () => {
    const event = scrubCrashEvent(
      eventWith({
        exception: {
          values: [
            { type: 'Error', value: 'cause with /home/reader/book.pdf' },
            {
              type: 'TypeError',
              value: 'Cannot read title of "Secret"',
              stacktrace: {
                frames: [
                  { filename: 'tervalon://localhost/assets/index-AB12cd34.js?v=3#L10', vars: { title: 'Secret' }, lineno: 1 },
                  { filename: 'tervalon://localhost/assets/chunk.js#frag?not-query' },
                  { filename: 'tervalon://localhost/assets/plain.js' },
                  { function: 'anonymous' },
                ],
              },
            },
            { type: 'Error' },
          ],
        },
      }),
    );
    const values = event.exception?.values ?? [];
    expect(values.map((value) => value.value)).toEqual(Array(3).fill('[message redacted]'));
    expect(values[1]?.stacktrace?.frames).toEqual([
      { filename: 'tervalon://localhost/assets/index-AB12cd34.js', lineno: 1 },
      { filename: 'tervalon://localhost/assets/chunk.js' },
      { filename: 'tervalon://localhost/assets/plain.js' },
      { function: 'anonymous' },
    ]);
  });

  it('copes with an event that carries none of the scrubbed fields', () => {
    expect(scrubCrashEvent({ exception: {} })).toEqual({ exception: {} });
  });
});
