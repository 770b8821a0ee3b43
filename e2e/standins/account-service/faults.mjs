// Faults that a test arms for the next matching requests: the service is slow,
// fails, refuses the token, cuts its answer short or drops the connection.

const kinds = new Set(['delay', 'stall', 'status', 'drop', 'truncate']);

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Checks and normalises a fault description from a test. */
export function faultFrom(description) {
  const { method, path, kind, ms = 0, status = 500, body, times = 1 } = description ?? {};
  if (!kinds.has(kind)) throw new Error(`Unknown fault kind ${kind}`);
  if (typeof path !== 'string' || !path.startsWith('/')) throw new Error('A fault needs a path');
  return { method: method?.toUpperCase(), path, kind, ms, status, body, remaining: times };
}

/** Takes the first armed fault for this request (a path ending in "*" matches a prefix). */
export function takeFault(faults, method, path) {
  const index = faults.findIndex((fault) => {
    if (fault.method && fault.method !== method) return false;
    return fault.path.endsWith('*') ? path.startsWith(fault.path.slice(0, -1)) : path === fault.path;
  });
  if (index === -1) return null;
  const fault = faults[index];
  fault.remaining -= 1;
  if (fault.remaining <= 0) faults.splice(index, 1);
  return fault;
}
