// What every call to the account service shares: its address and its request shapes.

/** The platform's fetch, or one a test passes in. */
export type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

// Called through a wrapper so that a fetch taken from an options object is
// never invoked with that object as `this` (engines refuse that).
export const platformFetch: FetchLike = (input, init) => fetch(input, init);

/** The service origin with one trailing "/" removed, followed by the path. */
export function serviceUrl(origin: string, path: string): string {
  return (origin.endsWith('/') ? origin.slice(0, -1) : origin) + path;
}

export function jsonPost(body: unknown, token?: string): RequestInit {
  const headers: Record<string, string> = { 'content-type': 'application/json' };
  if (token !== undefined) headers.authorization = `Bearer ${token}`;
  return { method: 'POST', headers, body: JSON.stringify(body) };
}

export function isSuccess(response: Response): boolean {
  return response.status >= 200 && response.status < 300;
}
