import type { Event, Exception, StackFrame } from '@sentry/react';

export const redactedMessage = '[message redacted]';

function cutQueryAndFragment(filename: string): string {
  const cut = filename.search(/[?#]/);
  return cut === -1 ? filename : filename.slice(0, cut);
}

function scrubFrame(frame: StackFrame): void {
  delete frame.vars;
  if (typeof frame.filename === 'string') frame.filename = cutQueryAndFragment(frame.filename);
}

function scrubException(exception: Exception): void {
  exception.value = redactedMessage;
  for (const frame of exception.stacktrace?.frames ?? []) scrubFrame(frame);
}

// Only program-made diagnostic events may keep their message; nothing about the reader leaves.
export function scrubCrashEvent<T extends Event>(event: T): T {
  delete event.user;
  delete event.request;
  delete event.extra;
  delete event.breadcrumbs;
  if (event.tags?.diagnostic !== 'true') delete event.message;
  for (const exception of event.exception?.values ?? []) scrubException(exception);
  return event;
}
