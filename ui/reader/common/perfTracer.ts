// Named marks along the way from opening a book to its first page. They are
// kept as calls so that a build that measures can record them; this one does not.

export type PerfScope = 'reader' | 'pdf' | 'capture' | 'map';

export type PerfMark = (event: string, details?: Record<string, unknown>) => void;

export function createPerfTracer(_scope: PerfScope, _openedAt?: number | null): PerfMark {
  return () => undefined;
}
